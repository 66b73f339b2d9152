// Text conversions at the edges of the plug-in: wide strings from the host to UTF-8 (shared
// with the other plug-ins), and JSON text made safe for an HTTP header line.
#pragma once

#include <string>

#include "plugins/common/wide_text.h"

namespace skyferry {

using plugin_common::WideToUtf8;

// Rewrites printed JSON (valid UTF-8) so that it may travel in an HTTP header line: the byte
// 0x7F and every character outside ASCII become \uXXXX escapes, a character beyond U+FFFF a
// surrogate pair of two escapes. Returns empty text when the input is not valid UTF-8.
std::string HeaderSafeJson(const std::string& json);

}  // namespace skyferry
