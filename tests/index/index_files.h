// Writing and reading the files of the index tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "support/test_env.h"

namespace index_test {

inline std::string WriteFile(const std::string& folder, const std::string& name,
                             const std::string& bytes)
{
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace index_test
