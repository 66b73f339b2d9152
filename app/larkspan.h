// The main window: the Sync button starts a sync run, the menus open the cloud settings, the
// help pages, the product's web pages and the about box. It is the parent of every dialog and
// message box the program shows.
#pragma once

#include "app/wx_larkspan_frame.h"

class Larkspan : public wxLarkspanFrame {
public:
    explicit Larkspan(wxWindow* parent);

protected:
    void OnSettings(wxCommandEvent& event) override;
    void OnHelpTopics(wxCommandEvent& event) override;
    void OnHomepage(wxCommandEvent& event) override;
    void OnDevelopmentNews(wxCommandEvent& event) override;
    void OnAbout(wxCommandEvent& event) override;
    void OnSync(wxCommandEvent& event) override;
};
