// How the sync engine tells the operator about failures and asks its questions.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

// The caption of every message box the program shows.
extern const wxString kProgramCaption;

// A modal message box parented by window, captioned with the program's name; returns the
// answer as wxMessageBox does (wxOK, wxYES, wxNO ...).
int ShowMessage(wxWindow* window, const wxString& message, long style, const wxString& caption = kProgramCaption);
