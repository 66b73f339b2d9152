// The program's start-up sequence, shared by the program's application object and the tests.
#pragma once

#include <wx/app.h>
#include <wx/string.h>

class Larkspan;

// Runs start-up on app: opens the system log, names the application and its vendor, sets up the
// per-user folders, installs the user's locale, creates the main window with its title and
// icon, loads the settings once (listing the plug-ins first) and shows the window.
Larkspan* StartLarkspan(wxApp& app);

// Makes the user's locale (from the environment) the process-wide default locale, which every
// stream created afterwards takes.
void InstallUserLocale();

// "Vorn Tonnika Larkspan v1.2": the version always with a point, whatever the user's locale.
wxString MainWindowTitle(float version);
