// The user's default web browser, found the freedesktop way: the desktop's mimeapps.list files
// name the default application for web links (and, failing that, for HTML documents); the
// mimeinfo.cache of the installed applications serves when no default is set.
#pragma once

#include <wx/string.h>

// Path of the desktop entry of the default browser; empty when there is none.
wxString FindDefaultBrowserEntry();
