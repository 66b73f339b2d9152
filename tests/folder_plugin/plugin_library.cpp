#include "plugin_library.h"

#include <dlfcn.h>

namespace larkspan_test {

PluginLibrary::PluginLibrary(const std::string& path)
{
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        m_error = dlerror();
        return;
    }
    Name = reinterpret_cast<CloudTxfrNameFn>(dlsym(m_handle, "CloudTxfrName"));
    Open = reinterpret_cast<CloudTxfrOpenFn>(dlsym(m_handle, "CloudTxfrOpen"));
    Close = reinterpret_cast<CloudTxfrCloseFn>(dlsym(m_handle, "CloudTxfrClose"));
    Upload = reinterpret_cast<CloudTxfrUploadFn>(dlsym(m_handle, "CloudTxfrUpload"));
    Download = reinterpret_cast<CloudTxfrDownloadFn>(dlsym(m_handle, "CloudTxfrDownload"));
    Delete = reinterpret_cast<CloudTxfrDeleteFn>(dlsym(m_handle, "CloudTxfrDelete"));
}

PluginLibrary::~PluginLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

namespace {
ProgressLog* g_activeLog = nullptr;
}

ProgressLog::ProgressLog() { g_activeLog = this; }
ProgressLog::~ProgressLog() { g_activeLog = nullptr; }

int ProgressLog::Record(void* context, int percent)
{
    if (g_activeLog) {
        g_activeLog->percents.push_back(percent);
        g_activeLog->contexts.push_back(context);
    }
    return 0;
}

}  // namespace larkspan_test
