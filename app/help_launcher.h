// Opening a local help page in the user's default browser with its section anchor intact.
#pragma once

#include <wx/string.h>

// Opens programFolder/help/index.html at anchor ("#sync", or empty for the top) in the default
// browser, started directly with an argument vector (no shell, and not through a generic
// opener, which may drop the anchor of a file URL). Does nothing when the page or a browser
// cannot be found.
void ShowHelpFrom(const wxString& programFolder, const wxString& anchor);

// The file URL of an absolute path: "file://" and the path with every byte outside the
// unreserved characters and "/" percent-encoded as UTF-8.
wxString FileUrlFromPath(const wxString& path);
