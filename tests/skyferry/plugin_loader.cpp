#include "plugin_loader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <dlfcn.h>

namespace skyferry_test {
namespace {

template <typename T>
T Resolve(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    if (!symbol)
        throw std::runtime_error(std::string("the plug-in lacks ") + name);
    return reinterpret_cast<T>(symbol);
}

}  // namespace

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

LoadedPlugin::LoadedPlugin(const std::string& folder, const std::string& settingsText) : m_folder(folder)
{
    const std::string copy = InstallPlugin(folder, settingsText);
    m_library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
        throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
    Name = Resolve<CloudTxfrNameFn>(m_library, "CloudTxfrName");
    Open = Resolve<CloudTxfrOpenFn>(m_library, "CloudTxfrOpen");
    Close = Resolve<CloudTxfrCloseFn>(m_library, "CloudTxfrClose");
    Upload = Resolve<CloudTxfrUploadFn>(m_library, "CloudTxfrUpload");
    Download = Resolve<CloudTxfrDownloadFn>(m_library, "CloudTxfrDownload");
    Delete = Resolve<CloudTxfrDeleteFn>(m_library, "CloudTxfrDelete");
}

LoadedPlugin::~LoadedPlugin()
{
    if (Close)
        Close();
    if (m_library)
        dlclose(m_library);
}

int ProgressLog::Callback(void* context, int percent)
{
    static_cast<ProgressLog*>(context)->values.push_back(percent);
    return 1;  // ignored by the plug-in
}

}  // namespace skyferry_test
