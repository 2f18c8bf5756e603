#include "received_text.h"

namespace valdex {
namespace {

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string::npos;
         found = text.find(from, start)) {
        result.append(text, start, found - start);
        result += to;
        start = found + from.size();
    }
    result.append(text, start, std::string::npos);
    return result;
}

} // namespace

std::string CleanReceivedBytes(const char* bytes, int count) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int index = 0; index < count; ++index) {
        const char cleaned = static_cast<char>(bytes[index] & 0x7F);
        if (cleaned == '\0')
            break;
        text += cleaned;
    }
    return ReplaceAll(ReplaceAll(text, "\r", "\r\n"), "\n\n", "\n");
}

} // namespace valdex
