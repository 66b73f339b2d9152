// Layout of the main window: a prompt, the Sync button, the "Show previously downloaded
// packages" check box, and the Settings and Help menus. Builds the controls only; each handler
// lets its event travel on until Larkspan overrides it.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stattext.h>

class wxLarkspanFrame : public wxFrame {
public:
    explicit wxLarkspanFrame(wxWindow* parent, wxWindowID id = wxID_ANY,
                             const wxString& title = "Vorn Tonnika Larkspan",
                             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                             long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL,
                             const wxString& name = "frame");
    ~wxLarkspanFrame() override;

    // Menu item identifiers, so tests and callers can fire a menu command.
    int GetCloudItemId() const { return m_cloudItem->GetId(); }
    int GetHelpTopicsItemId() const { return m_helpTopicsItem->GetId(); }
    int GetHomepageItemId() const { return m_homepageItem->GetId(); }
    int GetDevelopmentNewsItemId() const { return m_developmentNewsItem->GetId(); }
    int GetAboutItemId() const { return m_aboutItem->GetId(); }

protected:
    wxMenuBar* m_menuBar;
    wxMenu* m_settingsMenu;
    wxMenu* m_helpMenu;
    wxStaticText* m_promptText;
    wxButton* m_syncButton;
    wxCheckBox* m_showPreviousCheck;

    virtual void OnSettings(wxCommandEvent& event) { event.Skip(); }
    virtual void OnHelpTopics(wxCommandEvent& event) { event.Skip(); }
    virtual void OnHomepage(wxCommandEvent& event) { event.Skip(); }
    virtual void OnDevelopmentNews(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAbout(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSync(wxCommandEvent& event) { event.Skip(); }

private:
    wxMenuItem* m_cloudItem;
    wxMenuItem* m_helpTopicsItem;
    wxMenuItem* m_homepageItem;
    wxMenuItem* m_developmentNewsItem;
    wxMenuItem* m_aboutItem;
};
