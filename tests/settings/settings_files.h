// Helpers of the settings tests: the store file of the program's key and raw access to it.
#pragma once

#include <string>

#include <sys/stat.h>

#include "settings/tonnika_reg.h"
#include "support/files.h"

namespace settings_test {

// The file of the program's key (looked up without creating it).
inline std::string StoreFile()
{
    const Tonnika::UserKeyStore store(Tonnika::KeyHive::CurrentUser, Tonnika::TonnikaReg::KeyRoot() + "Larkspan");
    return store.GetStoreFile().utf8_string();
}

using larkspan_test::ReadFile;
using larkspan_test::WriteFile;
void RemoveStore();
inline mode_t Mode(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
// True when any file below folder holds the bytes of text.
bool AnyFileContains(const std::string& folder, const std::string& text);

}  // namespace settings_test
