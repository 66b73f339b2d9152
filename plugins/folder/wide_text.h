// Wide strings from the plug-in interface, as the UTF-8 the file system uses.
#pragma once

#include <string>

namespace FolderPlugin {

// Converts a NUL-terminated wide string to UTF-8. With a 32-bit wchar_t each unit is a code
// point; with a 16-bit one, surrogate pairs are joined. Units that are no valid code point
// (lone surrogates, values beyond U+10FFFF) are dropped.
std::string WideToUtf8(const wchar_t* text);

}  // namespace FolderPlugin
