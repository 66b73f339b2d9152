// Where the per-user folders of the program lie: wxStandardPaths with the vendor and the
// application name in every path, laid out as the freedesktop base directories say
// ($XDG_DATA_HOME/Quillbrook/Vorn Tonnika Larkspan for the user data folder). Header-only so
// the test harness sets up the same folders without linking the application shell.
#pragma once

#include <wx/stdpaths.h>

inline void UseProgramFolders()
{
    wxStandardPaths& paths = wxStandardPaths::Get();
    paths.UseAppInfo(wxStandardPaths::AppInfo_VendorName | wxStandardPaths::AppInfo_AppName);
    paths.SetFileLayout(wxStandardPaths::FileLayout_XDG);
}
