// The local help pages, opened in the user's web browser.
#pragma once

#include <wx/string.h>

// Opens help/index.html beside the executable, at the anchor ("#sync", "#settings") if one is
// given. Does nothing, silently, when the page or a browser cannot be found.
void ShowHelp(const wxString& anchor = wxString());
