// Whole-file reading and writing for tests that set up or inspect files on disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace larkspan_test {

// The bytes of the file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces the file with content, creating its folders first where they are missing (a
// folder that cannot be made just lets the write fail, as tests of such failures expect).
inline void WriteFile(const std::filesystem::path& path, const std::string& content)
{
    std::error_code ignored;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace larkspan_test
