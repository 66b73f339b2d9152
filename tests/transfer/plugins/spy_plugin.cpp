// A test plug-in that stands in front of a real one (the path in LARKSPAN_SPY_TARGET) and
// passes every call through, reporting each progress report to the test program before and
// after the program's callback sees it. A test thereby watches the program's progress dialog
// while a real plug-in downloads.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "plugin-api/cloud_txfr.h"

namespace {

using EventFn = void (*)(const char* event, void* context);

void Emit(const std::string& event, void* context)
{
    if (auto fn = reinterpret_cast<EventFn>(dlsym(RTLD_DEFAULT, "LarkspanTestPluginEvent")))
        fn(("spy " + event).c_str(), context);
}

void* Target()
{
    static void* handle = [] {
        const char* path = std::getenv("LARKSPAN_SPY_TARGET");
        return path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    }();
    return handle;
}

template <typename Fn>
Fn Resolve(const char* name)
{
    return Target() ? reinterpret_cast<Fn>(dlsym(Target(), name)) : nullptr;
}

struct Forward {
    CloudTxfrProgress callback;
    void* context;
};

int SpyProgress(void* forward, int percent)
{
    auto* f = static_cast<Forward*>(forward);
    Emit("progress " + std::to_string(percent), f->context);
    const int result = f->callback ? f->callback(f->context, percent) : 0;
    Emit("progressed " + std::to_string(percent), f->context);
    return result;
}

__attribute__((destructor)) void OnUnload()
{
    if (Target())
        dlclose(Target());
}

}  // namespace

extern "C" {

CLOUD_TXFR_EXPORT const wchar_t* CloudTxfrName(void)
{
    auto fn = Resolve<CloudTxfrNameFn>("CloudTxfrName");
    return fn ? fn() : L"";
}

CLOUD_TXFR_EXPORT int CloudTxfrOpen(const wchar_t* user, const wchar_t* password, const wchar_t* url)
{
    auto fn = Resolve<CloudTxfrOpenFn>("CloudTxfrOpen");
    return fn ? fn(user, password, url) : 0;
}

CLOUD_TXFR_EXPORT void CloudTxfrClose(void)
{
    if (auto fn = Resolve<CloudTxfrCloseFn>("CloudTxfrClose"))
        fn();
}

CLOUD_TXFR_EXPORT int CloudTxfrDownload(const wchar_t* remotePath, const wchar_t* localPath,
                                        CloudTxfrProgress progress, void* context)
{
    auto fn = Resolve<CloudTxfrDownloadFn>("CloudTxfrDownload");
    if (!fn)
        return CLOUD_TXFR_FAILED;
    Forward forward{progress, context};
    Emit("download", context);
    const int result = fn(remotePath, localPath, progress ? SpyProgress : nullptr, &forward);
    Emit("returning", context);
    return result;
}

}  // extern "C"
