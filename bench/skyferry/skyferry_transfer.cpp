// Moves one file through the Dropbox plug-in, as the program would: loads the plug-in with
// dlopen, opens a session and uploads or downloads. Run under /usr/bin/time -v by
// run_transfer_bench.sh, which compares it with curl moving the same file.
//
//   skyferry_transfer PLUGIN.so upload|download LOCAL REMOTE REFRESH_TOKEN FOLDER
//
// Prints the seconds of the transfer call alone; the exit status is the plug-in's result.
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>

#include <dlfcn.h>

#include "plugin-api/cloud_txfr.h"

namespace {

std::wstring Wide(const char* text)
{
    std::wstring out;
    for (const char* p = text; *p; ++p)
        out += static_cast<wchar_t>(static_cast<unsigned char>(*p));  // the benchmark uses ASCII names
    return out;
}

int Progress(void* context, int percent)
{
    *static_cast<int*>(context) = percent;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s PLUGIN.so upload|download LOCAL REMOTE REFRESH_TOKEN FOLDER\n", argv[0]);
        return 64;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 65;
    }
    auto open = reinterpret_cast<CloudTxfrOpenFn>(dlsym(library, "CloudTxfrOpen"));
    auto close = reinterpret_cast<CloudTxfrCloseFn>(dlsym(library, "CloudTxfrClose"));
    auto upload = reinterpret_cast<CloudTxfrUploadFn>(dlsym(library, "CloudTxfrUpload"));
    auto download = reinterpret_cast<CloudTxfrDownloadFn>(dlsym(library, "CloudTxfrDownload"));
    if (!open || !close || !upload || !download) {
        std::fprintf(stderr, "the plug-in lacks an export\n");
        return 65;
    }
    const std::string operation = argv[2];
    const std::wstring local = Wide(argv[3]), remote = Wide(argv[4]), token = Wide(argv[5]), folder = Wide(argv[6]);
    if (open(L"", token.c_str(), folder.c_str()) != 1) {
        std::fprintf(stderr, "the session did not open\n");
        close();
        return 66;
    }
    int percent = -1;
    const auto start = std::chrono::steady_clock::now();
    const int result = operation == "upload" ? upload(local.c_str(), remote.c_str(), Progress, &percent)
                                             : download(remote.c_str(), local.c_str(), Progress, &percent);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", seconds.count());
    close();
    dlclose(library);
    if (result == 0 && percent != 100)
        std::fprintf(stderr, "progress ended at %d\n", percent);
    return result;
}
