// The folder that holds the running program, where its help pages and plug-ins lie.
#pragma once

#include <wx/string.h>

// Without a trailing separator.
wxString ProgramFolder();
