#include "app/about_box.h"

#include <wx/generic/aboutdlgg.h>
#include <wx/icon.h>

#include "app/program_version.h"
#include "app/web_links.h"
#include "resources/larkspan_about.xpm"

wxAboutDialogInfo MakeAboutInfo()
{
    wxAboutDialogInfo info;
    info.SetVersion("v" + FormatProgramVersion(GetProgramVersion(), std::locale()), wxString());
    info.SetName("Vorn Tonnika Larkspan");
    info.SetCopyright(wxString::FromUTF8("Copyright \xC2\xA9 Quillbrook Productions Inc. All rights reserved."));
    info.SetWebSite(kHomepageAddress, kHomepageAddress);
    info.SetDescription("SVN: 2089");
    info.SetLicence(
        "This software is developed with the wxWidgets cross-platform GUI library, and it also uses "
        "the libcurl and Boost libraries. Their licences are found in the installation folder.");
    info.SetIcon(wxIcon(larkspan_about_xpm));
    return info;
}

void ShowAboutBox(wxWindow* parent)
{
    // Shown modally, so the call returns once the user has closed the box (GTK's own about
    // dialog is not modal). Built for GTK, the generic dialog destroys itself when closed, so
    // it lives on the heap; Destroy is safe to call again for a box the user did not close.
    auto* dialog = new wxGenericAboutDialog(MakeAboutInfo(), parent);
    dialog->ShowModal();
    dialog->Destroy();
}
