// Text conversions at the edges of the plug-in: wide strings from the host to UTF-8, and
// JSON text made safe for an HTTP header line.
#pragma once

#include <string>

namespace skyferry {

// Converts a NUL-terminated wide string to UTF-8. On Linux wchar_t holds UTF-32 code points;
// surrogates and values beyond U+10FFFF are dropped. On Windows it holds UTF-16 units: a
// surrogate pair becomes one four-byte sequence, a lone low surrogate is dropped, and a high
// surrogate not followed by a low one is dropped together with the unit after it.
std::string WideToUtf8(const wchar_t* text);

// Rewrites printed JSON (valid UTF-8) so that it may travel in an HTTP header line: the byte
// 0x7F and every character outside ASCII become \uXXXX escapes, a character beyond U+FFFF a
// surrogate pair of two escapes. Returns empty text when the input is not valid UTF-8.
std::string HeaderSafeJson(const std::string& json);

}  // namespace skyferry
