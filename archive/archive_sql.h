#pragma once

// The Qt SQL steps the archive's .cpp files share; the public headers stay free of Qt.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <string>

namespace valdex {

// SQLite's own words when there are some, else Qt's.
std::string ErrorText(const QSqlError& error);

// Prepares sql, binds values in order and runs it.
bool RunStatement(QSqlQuery& query, const char* sql, std::initializer_list<QVariant> values = {});

// A unit letter as the archive stores it.
QString UnitValue(char unit);

// An immediate transaction: takes the write lock at once (waiting out the busy timeout), so two
// writers never deadlock upgrading a read lock. Rolls back unless committed.
class Transaction final {
  public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool started() const { return m_active; }
    const QSqlError& error() const { return m_error; }

    bool commit();

  private:
    QSqlDatabase m_db;
    bool m_active = false;
    QSqlError m_error;
};

} // namespace valdex
