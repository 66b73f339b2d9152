/*
 * Finds the cloud plug-in files once per process. FindCloudModules passes the executable's folder
 * to ListCloudModules and appends each "cloud*.so" path it returns to the shared
 * s_cloudModulePaths.
 */
#include "transfer/plugin_file_list.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

wxArrayString s_cloudModulePaths;

wxArrayString ListCloudModules(const wxString& folder)
{
    wxArrayString paths;
    if (folder.empty() || !wxDir::Exists(folder))
        return paths;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return paths;
    // The listing matches case-sensitively here, so "CLOUDX.SO" is no plug-in.
    wxString name;
    for (bool found = dir.GetFirst(&name, "cloud*.so", wxDIR_DEFAULT); found; found = dir.GetNext(&name))
        paths.Add(folder + "/" + name);
    return paths;
}

void FindCloudModules()
{
    static bool s_searched = false;
    if (s_searched)
        return;
    // The flag is set before listing, so a missing or empty folder is never searched again.
    s_searched = true;
    const wxString folder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    for (const wxString& path : ListCloudModules(folder))
        s_cloudModulePaths.Add(path);
}
