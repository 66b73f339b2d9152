#include "plugin_loader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace skyferry_test {

std::string SettingsFileText(const PluginSettings& settings)
{
    std::string text = "# written by the test\n";
    text += "app_key = " + settings.appKey + "\n";
    text += "app_secret = " + settings.appSecret + "\n";
    if (!settings.apiHost.empty())
        text += "api_host = " + settings.apiHost + "\n";
    if (!settings.contentHost.empty())
        text += "content_host = " + settings.contentHost + "\n";
    if (!settings.caBundle.empty())
        text += "ca_bundle = " + settings.caBundle + "\n";
    return text;
}

std::string InstallPlugin(const std::string& folder, const std::string& settingsText, const std::string& plugin)
{
    const char* fromEnvironment = std::getenv("SKYFERRY_PLUGIN");
    const std::string source = fromEnvironment && *fromEnvironment ? fromEnvironment : plugin;
    if (source.empty())
        throw std::runtime_error("SKYFERRY_PLUGIN names no plug-in");
    std::filesystem::create_directories(folder);
    const std::string copy = folder + "/cloudskyferry.so";
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder + "/cloudskyferry.conf", std::ios::binary) << settingsText;
    return copy;
}

LoadedPlugin::LoadedPlugin(const std::string& folder, const std::string& settingsText)
    : PluginModule(InstallPlugin(folder, settingsText)), m_folder(folder)
{
    if (!Loaded())
        throw std::runtime_error("cannot load the plug-in: " + Error());
    if (!Error().empty())
        throw std::runtime_error(Error());
}

LoadedPlugin::~LoadedPlugin()
{
    // The session ends before the module is unloaded.
    if (Close)
        Close();
}

int ProgressLog::Callback(void* context, int percent)
{
    static_cast<ProgressLog*>(context)->values.push_back(percent);
    return 1;  // ignored by the plug-in
}

}  // namespace skyferry_test
