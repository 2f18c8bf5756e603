#include "utf8_text.h"

#include <array>
#include <cstddef>
#include <utility>

namespace valdex {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
    std::size_t length = 0; // 0: no sequence starts with this byte
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
};

// The second byte's narrower range keeps out overlong forms (E0, F0), surrogates (ED) and code
// points beyond U+10FFFF (F4).
LeadByte ReadLead(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2};
    if (byte == 0xE0)
        return {3, 0xA0, 0xBF};
    if (byte == 0xED)
        return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {3};
    if (byte == 0xF0)
        return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {4};
    if (byte == 0xF4)
        return {4, 0x80, 0x8F};
    return {};
}

// How many bytes from `start` form a well-formed sequence (its whole length) or, when it is
// ill-formed, the length of its maximal part (at least 1), and whether it was well-formed.
std::size_t SequenceLength(std::string_view text, std::size_t start, bool& wellFormed) {
    const LeadByte lead = ReadLead(static_cast<unsigned char>(text[start]));
    wellFormed = false;
    if (lead.length == 0)
        return 1;
    std::size_t length = 1;
    while (length < lead.length && start + length < text.size()) {
        const auto byte = static_cast<unsigned char>(text[start + length]);
        const bool fits = length == 1 ? byte >= lead.secondLow && byte <= lead.secondHigh
                                      : byte >= 0x80 && byte <= 0xBF;
        if (!fits)
            return length;
        ++length;
    }
    wellFormed = length == lead.length;
    return length;
}

// The code point of a well-formed sequence of length bytes: the lead byte's low bits, then six
// bits from each continuation byte.
char32_t CodePoint(std::string_view sequence) {
    constexpr std::array<unsigned char, 5> kLeadBits{0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(sequence[0]) & kLeadBits[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i)
        point = (point << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return point;
}

} // namespace

std::string MendUtf8(std::string_view text) {
    std::string mended;
    mended.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        if (static_cast<unsigned char>(text[index]) < 0x80) {
            mended.push_back(text[index]);
            ++index;
            continue;
        }
        bool wellFormed = false;
        const std::size_t length = SequenceLength(text, index, wellFormed);
        if (wellFormed)
            mended.append(text.substr(index, length));
        else
            mended.append(kReplacement);
        index += length;
    }
    return mended;
}

bool DecodeUtf8(std::string_view text, std::u32string& points) {
    std::u32string decoded;
    std::size_t index = 0;
    while (index < text.size()) {
        std::size_t length = 1;
        if (static_cast<unsigned char>(text[index]) >= 0x80) {
            bool wellFormed = false;
            length = SequenceLength(text, index, wellFormed);
            if (!wellFormed)
                return false;
        }
        decoded.push_back(CodePoint(text.substr(index, length)));
        index += length;
    }
    points = std::move(decoded);
    return true;
}

} // namespace valdex
