// The plug-in's own configuration: a small settings file beside the plug-in, written by
// whoever installs it (see cloudskyferry.conf.example). Nothing of it is compiled in.
#pragma once

#include <string>

namespace skyferry {

// The file's name; it lies in the folder that holds the loaded plug-in.
constexpr const char* kConfigFileName = "cloudskyferry.conf";

struct PluginConfig {
    std::string appKey;       // Dropbox application key: 15 lower-case letters and digits
    std::string appSecret;    // Dropbox application secret: likewise
    std::string apiHost = "api.dropboxapi.com";          // host[:port] of the RPC endpoints
    std::string contentHost = "content.dropboxapi.com";  // host[:port] of the content endpoints
    std::string caBundle;     // certificate authorities to verify the hosts with; empty: the system's
};

// Reads "name = value" lines; blank lines and lines starting with '#' are skipped. On failure
// returns false with a description in `problem` that never contains a value of the file.
bool ParseConfig(const std::string& text, PluginConfig& config, std::string& problem);

// The folder of the loaded plug-in (found through the address of its own code), ending in "/";
// empty when it cannot be found.
std::string PluginFolder();

// Reads kConfigFileName from PluginFolder(); fails when that folder is unknown.
bool LoadConfig(PluginConfig& config, std::string& problem);

// True for 15 characters, each a lower-case letter or a digit.
bool IsValidAppCredential(const std::string& value);

// True for a host name or address with an optional ":port", and nothing else.
bool IsValidHost(const std::string& value);

}  // namespace skyferry
