// How a configured protocol is matched against a plug-in's name.
#pragma once

#include <wx/string.h>

namespace TonnikaExpress {

// True when both names have the same length and agree character by character once upper-cased
// under the process's global locale. No trimming: "Folder " does not match "Folder".
bool ProtocolNamesMatch(const wxString& pluginName, const wxString& configured);

}  // namespace TonnikaExpress
