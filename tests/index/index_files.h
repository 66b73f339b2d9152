// Writing and reading the files of the index tests.
#pragma once

#include <fstream>
#include <string>

#include "support/files.h"
#include "support/test_env.h"

namespace index_test {

inline std::string WriteFile(const std::string& folder, const std::string& name,
                             const std::string& bytes)
{
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

using larkspan_test::ReadFile;

}  // namespace index_test
