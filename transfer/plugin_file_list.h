// The cloud transfer plug-in files beside the executable, found once per process.
#pragma once

#include <wx/arrstr.h>

// Full paths of the plug-in files, in the order the directory listing returned them.
extern wxArrayString s_cloudModulePaths;

// Fills s_cloudModulePaths with the "cloud*.so" files in the executable's folder.
void FindCloudModules();
