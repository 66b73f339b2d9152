/*
 * Reads and writes the line-based text form of one store key. ParseStoreFile splits the content at
 * newlines and hands each complete line to ParseLine. ParseLine checks the UTF-8, splits the name,
 * kind and raw value at the first '=' and the next ':', then unescapes and keeps the value.
 * FormatStoreFile writes the header and then each value, escaping names and texts so that reading
 * them back yields the same values.
 */
#include "settings/store_file_format.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Tonnika {
namespace {

const char kHeader[] =
    "# Vorn Tonnika Larkspan settings. One value per line: name=kind:value, where kind is\n"
    "# text, expandable (environment references such as $HOME are expanded) or number.\n"
    "# Escapes: \\\\ \\n \\r \\t \\xHH. The program rewrites this file whole when it saves.\n";

// Excludes surrogates and anything beyond U+10FFFF, the code points that UTF-8 cannot carry.
bool IsValidCodePoint(wxUint32 c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Callers pass only valid code points, or a byte value from \xHH, so the four-byte branch never
// goes beyond 0x10FFFF.
void AppendUtf8(std::string& out, wxUint32 c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendHexEscape(std::string& out, wxUint32 c)
{
    // Two uppercase digits, so 0x1B becomes \x1B.
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[(c >> 4) & 0xF];
    out += digits[c & 0xF];
}

// Names are trimmed and cut at '=' when read, and a leading '#' or ';' makes a comment, so
// those characters are escaped where they would be misread.
bool AppendEscaped(std::string& out, const wxString& text, bool isName)
{
    const size_t length = text.length();
    size_t index = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it, ++index) {
        const wxUint32 c = static_cast<wxUint32>((*it).GetValue());
        if (!IsValidCodePoint(c))
            return false;
        // A space in the first or last position of a name would be lost to the trimming on read,
        // so only there is it escaped; "a b " becomes "a b\x20".
        const bool edge = index == 0 || index + 1 == length;
        // Any other control character and DEL is escaped, since Unescape rejects them raw. For the
        // name "#a=b", '#' at index 0 and '=' become \x23 and \x3D, so the line is neither taken
        // as a comment nor split early.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F)
            AppendHexEscape(out, c);
        else if (isName && (c == '=' || (edge && c == ' ') || (index == 0 && (c == '#' || c == ';'))))
            AppendHexEscape(out, c);
        else
            AppendUtf8(out, c);
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes the escapes of a part of a line that is already valid UTF-8. Raw control characters
// other than the tab mean the line is damaged.
bool Unescape(const std::string& in, wxString& out)
{
    std::string bytes;
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        // A raw tab is let through, while any other control byte or DEL fails the whole part.
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
        if (c != '\\') {
            bytes += static_cast<char>(c);
            continue;
        }
        if (++i >= in.size())
            return false;
        switch (in[i]) {
        case '\\': bytes += '\\'; break;
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'x': {
            // Two characters must follow 'x': for "\x4", i + 2 equals the size and the part fails.
            if (i + 2 >= in.size())
                return false;
            const int high = HexDigit(in[i + 1]);
            const int low = HexDigit(in[i + 2]);
            if (high < 0 || low < 0)
                return false;
            // The escaped byte is taken as a code point and encoded, so \xE9 becomes U+00E9 (two
            // UTF-8 bytes) rather than a raw byte.
            AppendUtf8(bytes, static_cast<wxUint32>(high * 16 + low));
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    out = wxString::FromUTF8(bytes.data(), bytes.size());
    // An empty result from non-empty bytes means the conversion failed, while empty input still
    // succeeds with empty text.
    return !(out.empty() && !bytes.empty());
}

bool IsValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra;
        wxUint32 cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, which must lie inside the string.
        if (i + extra >= s.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms fail: E0 80 80 decodes to 0, which is below the three-byte minimum 0x800.
        const wxUint32 minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (cp < minimum || !IsValidCodePoint(cp))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string Trim(const std::string& s)
{
    // Only space and tab count as blank; ParseLine removes a CRLF line's '\r' before calling this.
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

bool ParseNumber(const std::string& text, long& number)
{
    const std::string digits = Trim(text);
    if (digits.empty())
        return false;
    // One sign is allowed. A lone sign or any non-digit fails before strtoll runs, so strtoll
    // always sees a complete number.
    size_t i = digits[0] == '-' || digits[0] == '+' ? 1 : 0;
    if (i == digits.size())
        return false;
    for (size_t k = i; k < digits.size(); ++k)
        if (digits[k] < '0' || digits[k] > '9')
            return false;
    errno = 0;
    const long long value = std::strtoll(digits.c_str(), nullptr, 10);
    // Limited to the 32-bit range because ReadNumber narrows the value to wxInt32, so "2147483648"
    // is rejected. ERANGE catches digit strings beyond long long.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    number = static_cast<long>(value);
    return true;
}

void ParseLine(std::string line, UserKeyStore::Values& values)
{
    // The CR of a CRLF file is stripped here; left in place, it would reach Unescape as a raw
    // control character and the line would be dropped.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const std::string trimmed = Trim(line);
    // A comment is recognised only after trimming. The UTF-8 check covers the whole line, so
    // Unescape always works on valid text.
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';' || !IsValidUtf8(line))
        return;
    // The first '=' ends the name, since names carry '=' only escaped. The kind runs to the first
    // ':' after it, so the value may itself contain both ':' and '='.
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return;
    const auto colon = line.find(':', equals + 1);
    if (colon == std::string::npos)
        return;
    wxString name;
    if (!Unescape(Trim(line.substr(0, equals)), name) || name.empty())
        return;
    const std::string kind = Trim(line.substr(equals + 1, colon - equals - 1));
    // The value is not trimmed, so leading and trailing spaces of a text are kept; ParseNumber
    // trims on its own.
    const std::string raw = line.substr(colon + 1);

    UserKeyStore::Value value;
    if (kind == "text" || kind == "expandable") {
        value.type = kind == "text" ? UserKeyStore::Type_String : UserKeyStore::Type_Expand_String;
        if (!Unescape(raw, value.text))
            return;
    } else if (kind == "number") {
        value.type = UserKeyStore::Type_Dword;
        if (!ParseNumber(raw, value.number))
            return;
    } else {
        return;
    }
    // A later line with the same name replaces the earlier one.
    values[name] = value;
}

}  // namespace

void ParseStoreFile(const std::string& content, UserKeyStore::Values& values)
{
    // Clearing first means that empty or header-only content yields no values.
    values.clear();
    size_t start = 0;
    while (true) {
        const auto end = content.find('\n', start);
        if (end == std::string::npos)
            break;  // an unterminated last line may have been cut short
        ParseLine(content.substr(start, end - start), values);
        start = end + 1;
    }
}

bool FormatStoreFile(const UserKeyStore::Values& values, std::string& content)
{
    content = kHeader;
    for (const auto& [name, value] : values) {
        if (!AppendEscaped(content, name, true))
            return false;
        switch (value.type) {
        case UserKeyStore::Type_String:
            content += "=text:";
            break;
        case UserKeyStore::Type_Expand_String:
            content += "=expandable:";
            break;
        case UserKeyStore::Type_Dword:
            // Numbers need no escaping and end their line here; continue skips the text part
            // below.
            content += "=number:" + std::to_string(value.number) + "\n";
            continue;
        // Any other value type fails the whole format instead of being left out.
        default:
            return false;
        }
        if (!AppendEscaped(content, value.text, false))
            return false;
        content += '\n';
    }
    return true;
}

bool IsStorableText(const wxString& text)
{
    // This is the same code-point test AppendEscaped applies, so a text accepted here never makes
    // it fail.
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        if (!IsValidCodePoint(static_cast<wxUint32>((*it).GetValue())))
            return false;
    return true;
}

// A name must also be non-empty, since ParseLine drops a line whose name unescapes to nothing.
bool IsStorableName(const wxString& name) { return !name.empty() && IsStorableText(name); }

}  // namespace Tonnika
