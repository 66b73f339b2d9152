// Real zip archives for the tests, written with the framework's zip writer.
#pragma once

#include <string>
#include <vector>

#include "support/files.h"

namespace sync_test {

struct ZipItem {
    std::string name;
    std::string data;
    bool stored = false;     // no compression, so the data can be found and damaged in place
    bool directory = false;
};

void WriteZip(const std::string& path, const std::vector<ZipItem>& items);

// Flips one byte inside the first occurrence of data (a stored entry's contents) in the file.
void DamageStoredData(const std::string& path, const std::string& data);

using larkspan_test::ReadFile;
using larkspan_test::WriteFile;

// The names of the files and folders directly in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& folder);

}  // namespace sync_test
