// A cloud transfer plug-in loaded with dlopen and unloaded when the object goes, with its six
// exports bound (null where the module lacks one). No wxWidgets: the plug-in tests that run
// without a GUI use it too.
#pragma once

#include <string>

#include <dlfcn.h>

#include "plugin-api/cloud_txfr.h"

namespace larkspan_test {

class PluginModule {
public:
    explicit PluginModule(const std::string& path)
    {
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            m_error = dlerror();
            return;
        }
        Name = Bind<CloudTxfrNameFn>("CloudTxfrName");
        Open = Bind<CloudTxfrOpenFn>("CloudTxfrOpen");
        Close = Bind<CloudTxfrCloseFn>("CloudTxfrClose");
        Upload = Bind<CloudTxfrUploadFn>("CloudTxfrUpload");
        Download = Bind<CloudTxfrDownloadFn>("CloudTxfrDownload");
        Delete = Bind<CloudTxfrDeleteFn>("CloudTxfrDelete");
    }
    ~PluginModule()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    // Why dlopen failed, or the first export the module lacks; empty otherwise.
    std::string Error() const { return m_error; }

    CloudTxfrNameFn Name = nullptr;
    CloudTxfrOpenFn Open = nullptr;
    CloudTxfrCloseFn Close = nullptr;
    CloudTxfrUploadFn Upload = nullptr;
    CloudTxfrDownloadFn Download = nullptr;
    CloudTxfrDeleteFn Delete = nullptr;

private:
    template <typename T>
    T Bind(const char* name)
    {
        void* symbol = dlsym(m_handle, name);
        if (!symbol && m_error.empty())
            m_error = std::string("the plug-in lacks ") + name;
        return reinterpret_cast<T>(symbol);
    }

    void* m_handle = nullptr;
    std::string m_error;
};

}  // namespace larkspan_test
