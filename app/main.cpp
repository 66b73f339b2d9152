// Process entry: quiet framework diagnostics, then the framework's own entry with the program's
// application object (its factory checks the framework's build options first).
#include <wx/log.h>

#include "app/larkspan_app.h"

wxIMPLEMENT_APP_NO_MAIN(LarkspanApp);

int main(int argc, char** argv)
{
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
