/*
 * Turns NUL-terminated wide text into UTF-8 one unit at a time. When wchar_t is 16 bits, a high
 * and low surrogate pair is joined into one code point first. Surrogates and values above U+10FFFF
 * are skipped, and every other code point is encoded by AppendUtf8.
 */
#include "plugins/common/wide_text.h"

#include <type_traits>

namespace plugin_common {
namespace {

// Encodes a code point in one to four bytes, chosen by its range. For example, U+00E9 becomes 0xC3
// 0xA9. Callers pass only values that are neither surrogates nor above U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

}  // namespace

std::string WideToUtf8(const wchar_t* text)
{
    std::string out;
    if (!text)
        return out;
    for (const wchar_t* p = text; *p; ++p) {
        // Casting through the unsigned type first stops a signed wchar_t from sign-extending into
        // a huge value.
        char32_t cp = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(*p));
        if constexpr (sizeof(wchar_t) == 2) {
            const auto next = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(p[1]));
            if (cp >= 0xD800 && cp <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
                // Reading p[1] stays in bounds because *p is nonzero, so at worst p[1] is the
                // terminator.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
                ++p;
            }
            // A lone high surrogate is dropped below; the unit after it is kept on purpose, as it
            // is a character of its own.
        }
        if (IsSurrogate(cp) || cp > 0x10FFFF)
            continue;
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace plugin_common
