#include "settings_files.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace settings_test {

void RemoveStore()
{
    std::error_code ignored;
    fs::remove_all(fs::path(StoreFile()).parent_path(), ignored);
}

bool AnyFileContains(const std::string& folder, const std::string& text)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         it != end; it.increment(error)) {
        if (error)
            break;
        if (it->is_regular_file(error) && ReadFile(it->path().string()).find(text) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace settings_test
