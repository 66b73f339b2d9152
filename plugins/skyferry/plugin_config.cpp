/*
 * Loads the plug-in's settings from a file in the folder of the loaded plug-in and checks them
 * before the caller sees them. LoadConfig finds that folder with PluginFolder, reads the whole
 * file and hands the text to ParseConfig. ParseConfig fills a fresh PluginConfig that starts from
 * its defaults, then checks both credentials and both hosts. Only when every check passes is the
 * caller's config overwritten, so a failed load leaves it unchanged.
 */
#include "plugins/skyferry/plugin_config.h"

#include <fstream>
#include <sstream>

#include <dlfcn.h>

namespace skyferry {
namespace {

// Also strips '\r', so files with CRLF line ends parse the same; e.g. "  app_key = x\r" becomes
// "app_key = x", and an all-blank line becomes empty.
std::string Trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

bool IsValidAppCredential(const std::string& value)
{
    // An empty, missing value fails here too, which is how an absent setting is reported.
    if (value.size() != 15)
        return false;
    for (char c : value) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool IsValidHost(const std::string& value)
{
    if (value.empty())
        return false;
    for (char c : value) {
        // Brackets and ':' allow an IPv6 literal and a port; '/', '@', '?' and the like are
        // refused, so the value cannot add anything besides host and port to a URL built from it.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        if (!allowed)
            return false;
    }
    return true;
}

bool ParseConfig(const std::string& text, PluginConfig& config, std::string& problem)
{
    PluginConfig parsed;
    std::istringstream lines(text);
    std::string line;
    // Counts every line, skipped ones included, so reported numbers match the file.
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            problem = "line " + std::to_string(number) + " is not of the form name = value";
            return false;
        }
        const std::string name = Trim(line.substr(0, equals));
        // The split is at the first '=', so a value may itself contain '='. A name given twice
        // keeps its last value.
        const std::string value = Trim(line.substr(equals + 1));
        if (name == "app_key") {
            parsed.appKey = value;
        } else if (name == "app_secret") {
            parsed.appSecret = value;
        } else if (name == "api_host") {
            parsed.apiHost = value;
        } else if (name == "content_host") {
            parsed.contentHost = value;
        } else if (name == "ca_bundle") {
            // The certificate bundle path is taken as it stands; nothing checks it here.
            parsed.caBundle = value;
        } else {
            problem = "line " + std::to_string(number) + " has an unknown name '" + name + "'";
            return false;
        }
    }
    // Messages name the setting but never echo its value.
    if (!IsValidAppCredential(parsed.appKey)) {
        problem = "app_key is missing or not 15 lower-case letters and digits";
        return false;
    }
    if (!IsValidAppCredential(parsed.appSecret)) {
        problem = "app_secret is missing or not 15 lower-case letters and digits";
        return false;
    }
    if (!IsValidHost(parsed.apiHost)) {
        problem = "api_host is not a host name with an optional port";
        return false;
    }
    if (!IsValidHost(parsed.contentHost)) {
        problem = "content_host is not a host name with an optional port";
        return false;
    }
    // Hosts missing from the file keep PluginConfig's defaults because parsed started from them.
    config = parsed;
    return true;
}

std::string PluginFolder()
{
    Dl_info info{};
    // Without the plug-in's own location there is no safe place to read the settings from: the
    // current folder could hold anybody's file.
    if (dladdr(reinterpret_cast<void*>(&PluginFolder), &info) == 0 || !info.dli_fname)
        return std::string();
    const std::string file = info.dli_fname;
    const auto slash = file.rfind('/');
    // The folder keeps its trailing '/', so callers append a file name directly.
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

bool LoadConfig(PluginConfig& config, std::string& problem)
{
    const std::string folder = PluginFolder();
    if (folder.empty()) {
        problem = "cannot find the folder of the plug-in";
        return false;
    }
    const std::string path = folder + kConfigFileName;
    // Binary mode keeps the bytes exactly as stored; ParseConfig deals with '\r' itself.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        problem = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!ParseConfig(text.str(), config, problem)) {
        // The path is prepended so the message says which file failed.
        problem = path + ": " + problem;
        return false;
    }
    return true;
}

}  // namespace skyferry
