#include "plugins/skyferry/text_convert.h"

#include <cstdio>

namespace skyferry {
namespace {

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendEscape(std::string& out, unsigned unit)
{
    char buffer[8];
    // Masking to 16 bits keeps the output to exactly four hex digits, so the eight-byte buffer
    // (six characters plus NUL) always suffices.
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit & 0xFFFF);
    out += buffer;
}

}  // namespace

std::string HeaderSafeJson(const std::string& json)
{
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        const auto lead = static_cast<unsigned char>(json[i]);
        if (lead < 0x7F) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        if (lead == 0x7F) {
            AppendEscape(out, 0x7F);
            ++i;
            continue;
        }
        std::size_t length;
        char32_t cp;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return {};
        }
        if (i + length > json.size())
            return {};
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(json[i + k]);
            if ((next & 0xC0) != 0x80)
                return {};
            cp = (cp << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, this rejects overlong forms: C0 80 decodes to 0, which is
        // below the two-byte minimum 0x80.
        static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || IsHighSurrogate(cp) || IsLowSurrogate(cp))
            return {};
        if (cp >= 0x10000) {
            // For U+1F600, v is 0xF600, the high half is 0xD800 + 0x3D = 0xD83D and the low half
            // is 0xDC00 + 0x200 = 0xDE00.
            const char32_t v = cp - 0x10000;
            AppendEscape(out, 0xD800 + (v >> 10));
            AppendEscape(out, 0xDC00 + (v & 0x3FF));
        } else {
            AppendEscape(out, cp);
        }
        i += length;
    }
    return out;
}

}  // namespace skyferry
