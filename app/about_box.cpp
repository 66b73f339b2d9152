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
    // The generic box is modal, so it returns only once the user has closed it (GTK's own
    // about dialog would not).
    wxGenericAboutBox(MakeAboutInfo(), parent);
}
