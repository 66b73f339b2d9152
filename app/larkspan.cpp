#include "app/larkspan.h"

#include <wx/sizer.h>

#include "app/about_box.h"
#include "app/help.h"
#include "app/web_links.h"
#include "settings/cloud_settings_dialog.h"
#include "sync/sync_run.h"

Larkspan::Larkspan(wxWindow* parent) : wxLarkspanFrame(parent)
{
    // Setting the sizer again and fitting makes the fitted size the minimum size as well, so
    // the window cannot be made smaller than its content.
    wxSizer* sizer = GetSizer();
    SetSizerAndFit(sizer, false);
}

void Larkspan::OnSettings(wxCommandEvent&)
{
    CloudSettings dialog(this);
    dialog.ShowModal();
}

void Larkspan::OnHelpTopics(wxCommandEvent&) { ShowHelp(); }

void Larkspan::OnHomepage(wxCommandEvent&) { wxLaunchDefaultBrowser(kHomepageAddress); }

void Larkspan::OnDevelopmentNews(wxCommandEvent&) { wxLaunchDefaultBrowser(kDevelopmentNewsAddress); }

void Larkspan::OnAbout(wxCommandEvent&) { ShowAboutBox(this); }

void Larkspan::OnSync(wxCommandEvent&)
{
    SyncRun run(this);
    run.Run(m_showPreviousCheck->GetValue());
}
