// Wide strings from the plug-in interface, as the UTF-8 the file system and the network use.
#pragma once

#include <string>

namespace plugin_common {

// Converts a NUL-terminated wide string to UTF-8; null gives empty text. With a 32-bit wchar_t
// (Linux) each unit is a code point; with a 16-bit one (Windows, UTF-16) a surrogate pair
// becomes one four-byte sequence. Units that are no valid code point (lone surrogates, values
// beyond U+10FFFF) are dropped.
std::string WideToUtf8(const wchar_t* text);

}  // namespace plugin_common
