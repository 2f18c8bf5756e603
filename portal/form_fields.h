#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace valdex {

// The fields of a query string or a form's body (application/x-www-form-urlencoded), decoded:
// '+' is a space, %XX a byte. At most kMaxFields are read; the rest are dropped.
class FormFields final {
  public:
    static constexpr std::size_t kMaxFields = 64;

    explicit FormFields(std::string_view encoded);

    // The first value of the field, or "" when there is none.
    std::string value(std::string_view name) const;
    // Every value of the field, in order.
    std::vector<std::string> values(std::string_view name) const;
    // Whether every name and value is well-formed UTF-8 without NUL, as the database's text
    // must be.
    bool allText() const;

  private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};

} // namespace valdex
