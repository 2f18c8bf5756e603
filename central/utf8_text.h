#pragma once

#include <string>
#include <string_view>

namespace valdex {

// The text as valid UTF-8: each ill-formed sequence (a stray continuation byte, a cut-off or
// overlong sequence, a surrogate, a code point beyond U+10FFFF) becomes U+FFFD, one for each
// maximal part of a sequence as Unicode recommends, so a store's name of any bytes can go into
// JSON and metric labels that require UTF-8.
std::string MendUtf8(std::string_view text);

// The code points of text when it is well-formed UTF-8 (as MendUtf8 judges it); false, with
// points unchanged, when it is not.
bool DecodeUtf8(std::string_view text, std::u32string& points);

} // namespace valdex
