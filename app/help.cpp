#include "app/help.h"

void ShowHelp(const wxString&) {}
