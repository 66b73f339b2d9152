// Downloads one file through the folder plug-in, as the program does, for timing against cp.
// Usage: folder_download <cloudfolder.so> <folder> <remote name> <local path>
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "plugin-api/cloud_txfr.h"

namespace {

// Widens each byte to one wchar_t of the same value, with no UTF-8 decoding: a two-byte character
// such as é becomes two wide characters.
std::wstring Wide(const char* text)
{
    std::wstring out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        out += static_cast<wchar_t>(*p);  // the benchmark's paths are ASCII
    return out;
}

// Progress callback: context is the int counter handed to download, raised once per report
// whatever the percentage; it always returns 0.
int CountReports(void* context, int)
{
    ++*static_cast<int*>(context);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <cloudfolder.so> <folder> <remote name> <local path>\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto open = reinterpret_cast<CloudTxfrOpenFn>(dlsym(library, "CloudTxfrOpen"));
    auto close = reinterpret_cast<CloudTxfrCloseFn>(dlsym(library, "CloudTxfrClose"));
    auto download = reinterpret_cast<CloudTxfrDownloadFn>(dlsym(library, "CloudTxfrDownload"));
    // open runs only once all three symbols resolved; its first two arguments are empty, only the
    // folder is given, and any result but 1 counts as failure.
    if (!open || !close || !download || open(L"", L"", Wide(argv[2]).c_str()) != 1) {
        std::fprintf(stderr, "cannot open the folder %s\n", argv[2]);
        return 2;
    }
    int reports = 0;
    const int result = download(Wide(argv[3]).c_str(), Wide(argv[4]).c_str(), CountReports, &reports);
    // close is called before dlclose, since it is a function inside the library being unloaded.
    close();
    dlclose(library);
    std::fprintf(stderr, "result %d, %d progress reports\n", result, reports);
    return result;
}
