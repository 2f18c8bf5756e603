#pragma once

// What the forwarding's statements share: values as PostgreSQL reads them, and the transaction
// each batch runs in.
#include "central_session.h"
#include "platform/clock.h"

#include <functional>
#include <string>

namespace valdex {

// "2026-10-25T00:00:00Z"; the instant lies in years 1 to 9999.
std::string UtcTimestamp(CalTime instant);

// A column of a batch as a PostgreSQL array value, "{a,b,...}", so that a statement has the
// same values however many rows it carries.
class ArrayLiteral final {
  public:
    // An element of letters, digits, dashes, colons and dots only, which needs no quoting.
    void add(const std::string& plain);
    // Any text, quoted; invalid UTF-8 and NUL, which PostgreSQL's text cannot hold, become
    // U+FFFD.
    void addText(const std::string& text);
    void addNull();
    std::string text() const { return "{" + m_elements + "}"; }

  private:
    void append(const std::string& element);

    std::string m_elements;
};

// Runs steps between BEGIN and COMMIT; a failed step rolls back and gives its reason.
ArchiveResult RunInTransaction(CentralSession& session,
                               const std::function<ArchiveResult()>& steps);

} // namespace valdex
