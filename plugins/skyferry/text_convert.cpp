#include "plugins/skyferry/text_convert.h"

#include <cstdint>
#include <cstdio>

namespace skyferry {
namespace {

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

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendEscape(std::string& out, unsigned unit)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit & 0xFFFF);
    out += buffer;
}

}  // namespace

std::string WideToUtf8(const wchar_t* text)
{
    std::string out;
    if (!text)
        return out;
#if defined(_WIN32)
    for (const wchar_t* p = text; *p; ++p) {
        const char32_t unit = static_cast<char16_t>(*p);
        if (IsHighSurrogate(unit)) {
            const char32_t next = static_cast<char16_t>(p[1]);
            if (next == 0)
                break;  // a high surrogate at the very end is dropped
            ++p;        // the unit after a high surrogate is consumed either way
            if (IsLowSurrogate(next))
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        } else if (!IsLowSurrogate(unit)) {
            AppendUtf8(out, unit);
        }
    }
#else
    for (const wchar_t* p = text; *p; ++p) {
        const auto cp = static_cast<std::uint32_t>(*p);
        if (cp > 0x10FFFF || IsHighSurrogate(cp) || IsLowSurrogate(cp))
            continue;
        AppendUtf8(out, cp);
    }
#endif
    return out;
}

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
        static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || IsHighSurrogate(cp) || IsLowSurrogate(cp))
            return {};
        if (cp >= 0x10000) {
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
