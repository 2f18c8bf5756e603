#pragma once

#include "central_uri.h"
#include "count_archive.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <string>

namespace valdex {

// One connection to the central database under a Qt SQL name no other has, so any number may
// run at once, one a thread. Closed and removed with the object.
class CentralConnection final {
  public:
    explicit CentralConnection(const CentralAddress& address);
    ~CentralConnection();
    CentralConnection(const CentralConnection&) = delete;
    CentralConnection& operator=(const CentralConnection&) = delete;

    // Connects within the address's connect_timeout, then limits every statement's time.
    ArchiveResult open();
    QSqlDatabase database() const;
    // "central archive user@host/database", which starts every reason.
    const std::string& where() const { return m_where; }

  private:
    CentralAddress m_address;
    std::string m_name;
    std::string m_where;
};

// The server's words on one line, else Qt's.
std::string ServerError(const QSqlError& error);

} // namespace valdex
