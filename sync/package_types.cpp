/*
 * Holds the fixed table of package types this program installs and finds one by its exact type
 * text.
 */
#include "sync/package_types.h"

namespace {

const char kMediaFolder[] = "DownloadFolder";
const char kMediaPrompt[] = "Select folder where media is to be stored";

// The columns follow PackageTypeRules. Every type except Database shares the media setting and
// prompt, and only Database Audio keeps the archive's folder tree and leaves out the playlist.
const PackageTypeRules kTypes[] = {
    {"Custom List", kMediaFolder, kMediaPrompt, false, true},
    {"PlayList", kMediaFolder, kMediaPrompt, false, true},
    {"Jingle/Adverts", kMediaFolder, kMediaPrompt, false, true},
    {"Music", kMediaFolder, kMediaPrompt, false, true},
    {"Database", "DatabaseFolder", "Select folder where database is to be stored", false, true},
    {"Database Audio", kMediaFolder, kMediaPrompt, true, false},
};

}  // namespace

const PackageTypeRules* FindPackageType(const wxString& type)
{
    // Linear scan in which the first match wins, so a later row with the same type text would
    // never be returned.
    for (const PackageTypeRules& rules : kTypes) {
        if (type == rules.type)
            return &rules;
    }
    return nullptr;
}
