/*
 * Defines the shared message-box caption and a thin wrapper over wxMessageBox.
 */
#include "sync/messages.h"

#include <wx/msgdlg.h>

const wxString kProgramCaption = "Vorn Tonnika Larkspan";

int ShowMessage(wxWindow* window, const wxString& message, long style, const wxString& caption)
{
    return wxMessageBox(message, caption, style, window);
}
