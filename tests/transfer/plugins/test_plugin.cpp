// A plug-in built only for the tests, in several variants chosen at compile time: which entry
// points it exports (TEST_HAS_NAME, TEST_HAS_OPEN_CLOSE, TEST_HAS_DOWNLOAD), the name it reports
// (TEST_NAME) and what its open answers (TEST_OPEN_RESULT). Every load, unload and call is
// reported to the test program through its exported LarkspanTestPluginEvent, as
// "<TEST_LABEL> <event>", so a test sees exactly what the program did with the library.
//
// Downloads act on the remote name: "absent.zip" answers 1, "broken.zip" 2, "silent.zip"
// succeeds without progress reports; any other name reports 0 0 10 33 33 99 100 and writes
// "downloaded <name>" to the local path.
#include <dlfcn.h>

#include <fstream>
#include <string>
#include <vector>

#include "plugin-api/cloud_txfr.h"

namespace {

using EventFn = void (*)(const char* event, void* context);

void Emit(const std::string& event, void* context = nullptr)
{
    if (auto fn = reinterpret_cast<EventFn>(dlsym(RTLD_DEFAULT, "LarkspanTestPluginEvent")))
        fn((std::string(TEST_LABEL) + " " + event).c_str(), context);
}

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

[[maybe_unused]] bool g_open = false;

__attribute__((constructor)) void OnLoad() { Emit("load"); }
__attribute__((destructor)) void OnUnload() { Emit("unload"); }

}  // namespace

extern "C" {

#if TEST_HAS_NAME
CLOUD_TXFR_EXPORT const wchar_t* CloudTxfrName(void)
{
    Emit("name");
    return TEST_NAME;
}
#endif

#if TEST_HAS_OPEN_CLOSE
CLOUD_TXFR_EXPORT int CloudTxfrOpen(const wchar_t* user, const wchar_t* password, const wchar_t* url)
{
    Emit("open " + Narrow(user) + "|" + Narrow(password) + "|" + Narrow(url));
    g_open = TEST_OPEN_RESULT != 0;
    return TEST_OPEN_RESULT;
}

CLOUD_TXFR_EXPORT void CloudTxfrClose(void)
{
    Emit("close");
    g_open = false;
}
#endif

// Exported so that a test can see the program never calls them.
CLOUD_TXFR_EXPORT int CloudTxfrUpload(const wchar_t*, const wchar_t*, CloudTxfrProgress, void*)
{
    Emit("upload");
    return CLOUD_TXFR_FAILED;
}

CLOUD_TXFR_EXPORT int CloudTxfrDelete(const wchar_t*)
{
    Emit("delete");
    return CLOUD_DELETE_FAILED;
}

#if TEST_HAS_DOWNLOAD
CLOUD_TXFR_EXPORT int CloudTxfrDownload(const wchar_t* remotePath, const wchar_t* localPath,
                                        CloudTxfrProgress progress, void* context)
{
    const std::string remote = Narrow(remotePath);
    Emit("download " + remote, context);
    if (!g_open)
        return CLOUD_TXFR_FAILED;
    if (remote == "absent.zip")
        return CLOUD_TXFR_ABSENT;
    if (remote == "broken.zip")
        return CLOUD_TXFR_FAILED;
    const std::vector<int> steps =
        remote == "silent.zip" ? std::vector<int>{} : std::vector<int>{0, 0, 10, 33, 33, 99, 100};
    for (int percent : steps) {
        Emit("progress " + std::to_string(percent), context);
        if (progress)
            progress(context, percent);
    }
    std::ofstream(Narrow(localPath), std::ios::binary) << "downloaded " << remote;
    Emit("returning", context);
    return CLOUD_TXFR_OK;
}
#endif

}  // extern "C"
