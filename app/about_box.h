// The about box: name, version, copyright, credits and the product homepage.
#pragma once

#include <wx/aboutdlg.h>
#include <wx/window.h>

// The about box's content. The version is written through the process-wide locale, so a
// German desktop reads "v1,2".
wxAboutDialogInfo MakeAboutInfo();

// Shows the about box modally over parent and returns when the user closes it.
void ShowAboutBox(wxWindow* parent);
