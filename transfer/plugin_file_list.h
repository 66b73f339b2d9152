// The cloud transfer plug-in files beside the executable, found once per process.
#pragma once

#include <wx/arrstr.h>

// Full paths of the plug-in files, in the order the directory listing returned them.
extern wxArrayString s_cloudModulePaths;

// Fills s_cloudModulePaths with the "cloud*.so" files in the executable's folder. Runs once per
// process; later calls leave the list as it is.
void FindCloudModules();

// The "cloud*.so" entries of folder (files, folders and hidden entries alike), as folder + "/" +
// name in listing order; empty when the folder does not exist.
wxArrayString ListCloudModules(const wxString& folder);
