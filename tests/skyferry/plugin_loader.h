// The Dropbox plug-in as the program uses it: a fresh copy of cloudskyferry.so in a private
// folder, with its settings file beside it, loaded with dlopen and its six exports resolved.
// Each object is a new load, so the plug-in's process-wide state (the access token) starts
// empty.
#pragma once

#include <string>
#include <vector>

#include "plugin-api/cloud_txfr.h"
#include "tests/support/plugin_module.h"

namespace skyferry_test {

struct PluginSettings {
    std::string appKey;
    std::string appSecret;
    std::string apiHost;
    std::string contentHost;
    std::string caBundle;
};

// The text of a cloudskyferry.conf with these settings.
std::string SettingsFileText(const PluginSettings& settings);

// Puts a copy of the built plug-in (SKYFERRY_PLUGIN, else `plugin`) into `folder` with
// `settingsText` as its cloudskyferry.conf; returns the copy's path. A test that runs the
// program against the local service does this for the folder the program loads plug-ins from.
std::string InstallPlugin(const std::string& folder, const std::string& settingsText,
                          const std::string& plugin = "");

class LoadedPlugin : public larkspan_test::PluginModule {
public:
    // Copies the plug-in (SKYFERRY_PLUGIN) into `folder`, writes `settingsText` as its
    // cloudskyferry.conf and loads it. Throws std::runtime_error on failure.
    LoadedPlugin(const std::string& folder, const std::string& settingsText);
    ~LoadedPlugin();  // CloudTxfrClose, then unload
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

// Records the percentages a transfer reports.
struct ProgressLog {
    std::vector<int> values;
    static int Callback(void* context, int percent);
};

}  // namespace skyferry_test
