// Layout of the cloud settings dialog: the controls and their sizers, nothing else.
#pragma once

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Holds layout only; behaviour comes from overriding the three protected handlers.
class wxCloudSettings : public wxDialog {
public:
    // The default style gives a caption and a resizable border but no close box.
    explicit wxCloudSettings(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Cloud Settings",
                             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                             long style = wxCAPTION | wxRESIZE_BORDER, const wxString& name = "dialog");
    ~wxCloudSettings() override;

protected:
    // Set by the constructor; as child windows they are owned by the dialog, and derived classes
    // read and fill them.
    wxStaticText* m_protocolLabel;
    wxComboBox* m_protocolCombo;
    wxStaticText* m_urlLabel;
    wxTextCtrl* m_urlText;
    wxStaticText* m_usernameLabel;
    wxTextCtrl* m_usernameText;
    wxStaticText* m_passwordLabel;
    wxTextCtrl* m_passwordText;
    wxStdDialogButtonSizer* m_buttonSizer;
    wxButton* m_okButton;
    wxButton* m_cancelButton;
    wxButton* m_helpButton;

    // Skip passes the event on, so the dialog's own handling of the button still runs.
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnHelp(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
};
