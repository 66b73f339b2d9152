// The package types this program installs, with where and how each one lands.
#pragma once

#include <wx/string.h>

struct PackageTypeRules {
    const char* type;           // the index's Type text, compared exactly
    const char* folderSetting;  // the setting that remembers the target folder
    const char* folderPrompt;   // the message of the folder dialog
    bool treeLayout;            // the archive's folders are reproduced in the target
    bool writePlaylist;         // the top-level "playlist.m3u8" is rewritten into the target
};

// The rules of type, or null when this version does not install it.
const PackageTypeRules* FindPackageType(const wxString& type);
