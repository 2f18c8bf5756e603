#pragma once

#include <charconv>
#include <string>

namespace valdex {

// A number as PostgreSQL's text gives it, read whole: false for anything else, "" (NULL) too.
template <typename Number>
bool ReadSqlNumber(const std::string& text, Number& number) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && stop == end;
}

} // namespace valdex
