/*
 * Finds the folder of the running executable from its path.
 */
#include "app/program_folder.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

wxString ProgramFolder() { return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath(); }
