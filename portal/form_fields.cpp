/*
 * Splits an encoded form into name and value pairs once, in the constructor; the lookups then scan
 * those pairs in their original order. Splitting comes before decoding, so an encoded & or =
 * inside a value does not cut it.
 */
#include "form_fields.h"

#include "central/utf8_text.h"

#include <QByteArray>

namespace valdex {
namespace {

std::string Decoded(std::string_view encoded) {
    QByteArray bytes(encoded.data(), static_cast<qsizetype>(encoded.size()));
    // Must precede the percent decoding, or an encoded plus would turn into a space: "a+b%2Bc"
    // gives "a b+c".
    bytes.replace('+', ' ');
    return QByteArray::fromPercentEncoding(bytes).toStdString();
}

} // namespace

FormFields::FormFields(std::string_view encoded) {
    // Empty fields, as in "a=1&&b=2", do not count towards the limit.
    while (!encoded.empty() && m_fields.size() < kMaxFields) {
        const std::size_t end = encoded.find('&');
        const std::string_view field = encoded.substr(0, end);
        encoded = end == std::string_view::npos ? std::string_view() : encoded.substr(end + 1);
        if (field.empty())
            continue;
        const std::size_t equals = field.find('=');
        const std::string_view name = field.substr(0, equals);
        // Only the first = splits, so "a=b=c" has the value "b=c"; a field without one has the
        // value "".
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
        m_fields.emplace_back(Decoded(name), Decoded(value));
    }
}

std::string FormFields::value(std::string_view name) const {
    for (const auto& [field, value] : m_fields) {
        if (field == name)
            return value;
    }
    return {};
}

std::vector<std::string> FormFields::values(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto& [field, value] : m_fields) {
        if (field == name)
            found.push_back(value);
    }
    return found;
}

bool FormFields::allText() const {
    const auto text = [](const std::string& field) {
        std::u32string points;
        // NUL is well-formed UTF-8, so it needs its own test.
        return field.find('\0') == std::string::npos && DecodeUtf8(field, points);
    };
    for (const auto& [name, value] : m_fields) {
        if (!text(name) || !text(value))
            return false;
    }
    return true;
}

} // namespace valdex
