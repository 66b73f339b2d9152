// Where the per-user folders of the program lie: wxStandardPaths with the vendor and the
// application name in every path (the user data folder is ~/.Quillbrook/Vorn Tonnika Larkspan).
// Header-only so the test harness sets up the same folders without linking the application
// shell.
#pragma once

#include <wx/stdpaths.h>

inline void UseProgramFolders()
{
    wxStandardPaths& paths = wxStandardPaths::Get();
    paths.UseAppInfo(wxStandardPaths::AppInfo_VendorName | wxStandardPaths::AppInfo_AppName);
}
