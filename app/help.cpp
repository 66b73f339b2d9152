/*
 * Opens the local help from the folder of the running program.
 */
#include "app/help.h"

#include "app/help_launcher.h"
#include "app/program_folder.h"

void ShowHelp(const wxString& anchor) { ShowHelpFrom(ProgramFolder(), anchor); }
