// Just enough of the freedesktop desktop entry format to start an application with one URL.
#pragma once

#include <vector>

#include <wx/string.h>

// The argument vector that starts the application of the desktop entry at entryPath with url,
// built from its Exec key (quoting and field codes resolved; the URL is appended when the key
// names no field for it) with the program resolved through PATH. Empty when the entry cannot
// be read, is hidden, is not an application, or its program cannot be found.
std::vector<wxString> DesktopEntryCommand(const wxString& entryPath, const wxString& url);

// The Exec value split into arguments with its field codes expanded for url; empty when the
// value is malformed (an unterminated quote, say).
std::vector<wxString> ExpandExecValue(const wxString& exec, const wxString& url, const wxString& name,
                                      const wxString& icon, const wxString& entryPath);
