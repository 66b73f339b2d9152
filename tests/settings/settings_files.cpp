#include "settings_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace settings_test {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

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
