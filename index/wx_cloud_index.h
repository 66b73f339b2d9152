// Layout of the package list dialog: a heading, the package list and OK / Cancel / Help.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

class wxCloudIndex : public wxDialog {
public:
    wxCloudIndex(wxWindow* parent, const wxString& title);
    ~wxCloudIndex() override;

protected:
    // Each default only lets the event travel on.
    virtual void OnColumnClick(wxListEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnHelp(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

    wxStaticText* m_headingText;
    wxListCtrl* m_packageList;
    wxStdDialogButtonSizer* m_buttonSizer;
    wxButton* m_okButton;
    wxButton* m_cancelButton;
    wxButton* m_helpButton;
};
