#include "plugins/skyferry/plugin_log.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include <syslog.h>

namespace skyferry {
namespace {

constexpr const char* kHidden = "<hidden>";
constexpr std::size_t kShortestSecret = 6;

std::set<std::string>& Secrets()
{
    static std::set<std::string> secrets;
    return secrets;
}

std::size_t FindNoCase(const std::string& text, const char* word, std::size_t from)
{
    const std::size_t length = std::strlen(word);
    for (std::size_t at = from; at + length <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < length && std::tolower(static_cast<unsigned char>(text[at + k])) == word[k])
            ++k;
        if (k == length)
            return at;
    }
    return std::string::npos;
}

std::size_t SkipBlanks(const std::string& text, std::size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    return at;
}

// End of a JSON string whose opening quote is just before `at`: the closing quote's position.
std::size_t EndOfQuoted(const std::string& text, std::size_t at)
{
    while (at < text.size() && text[at] != '"')
        at += (text[at] == '\\' && at + 1 < text.size()) ? 2 : 1;
    return at;
}

// Replaces text[begin, end) by the hidden marker; returns the position after the marker.
std::size_t Hide(std::string& text, std::size_t begin, std::size_t end)
{
    if (end <= begin)
        return begin;
    text.replace(begin, end - begin, kHidden);
    return begin + std::strlen(kHidden);
}

// A member ("name": "value"), a form field (name=value) or a header (name: value) whose value
// is a credential.
void HideValuesOf(std::string& text, const char* name, bool headerStyle)
{
    const std::size_t nameLength = std::strlen(name);
    for (std::size_t at = FindNoCase(text, name, 0); at != std::string::npos;
         at = FindNoCase(text, name, at)) {
        std::size_t q = at + nameLength;
        at = q;
        if (q < text.size() && text[q] == '=' && !headerStyle) {
            std::size_t end = q + 1;
            while (end < text.size() && text[end] != '&' && text[end] != '"' &&
                   !std::isspace(static_cast<unsigned char>(text[end])))
                ++end;
            at = Hide(text, q + 1, end);
            continue;
        }
        if (q < text.size() && text[q] == '"')
            ++q;
        q = SkipBlanks(text, q);
        if (q >= text.size() || text[q] != ':')
            continue;
        q = SkipBlanks(text, q + 1);
        if (q < text.size() && text[q] == '"') {
            at = Hide(text, q + 1, EndOfQuoted(text, q + 1));
        } else if (headerStyle) {
            std::size_t end = q;
            while (end < text.size() && text[end] != '\r' && text[end] != '\n')
                ++end;
            at = Hide(text, q, end);
        }
    }
}

}  // namespace

void AddSecret(const std::string& value)
{
    if (value.size() >= kShortestSecret)
        Secrets().insert(value);
}

std::string RedactSecrets(const std::string& text)
{
    std::string out = text;
    for (const auto& secret : Secrets()) {
        for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at))
            at = Hide(out, at, at + secret.size());
    }
    // The whole value of an Authorization header is hidden, its scheme ("Bearer", "Basic") with
    // it. Those words elsewhere are left alone: a file may well be called "Basic Rock Hits.zip".
    HideValuesOf(out, "authorization", true);
    for (const char* name : {"access_token", "refresh_token", "id_token", "client_secret", "app_secret"})
        HideValuesOf(out, name, false);
    return out;
}

void LogLine(int priority, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (length > 0) {
        line.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    syslog(priority, "%s", RedactSecrets(line).c_str());
}

}  // namespace skyferry
