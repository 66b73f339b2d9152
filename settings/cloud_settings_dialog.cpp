#include "settings/cloud_settings_dialog.h"

#include "app/help.h"
#include "settings/cloud_settings.h"
#include "transfer/protocol_name_match.h"

CloudSettings::CloudSettings(wxWindow* parent) : wxCloudSettings(parent), TonnikaExpress::CloudTransfer(nullptr)
{
    wxArrayString protocols;
    TonnikaExpress::GetCloudProtocolNames(protocols);
    m_protocolCombo->Freeze();
    m_protocolCombo->Append(protocols);
    m_protocolCombo->Thaw();

    // The stored protocol is found whatever its letter case; OK then stores the plug-in's own
    // spelling. A protocol no longer installed falls back to the first one found.
    const wxString stored = GetCloudProtocol();
    int selection = protocols.empty() ? wxNOT_FOUND : 0;
    for (size_t i = 0; i < protocols.size(); ++i) {
        if (TonnikaExpress::ProtocolNamesMatch(protocols[i], stored)) {
            selection = static_cast<int>(i);
            break;
        }
    }
    if (selection != wxNOT_FOUND)
        m_protocolCombo->SetSelection(selection);

    m_urlText->ChangeValue(GetCloudUrl());
    m_usernameText->ChangeValue(GetCloudUsername());
    m_passwordText->ChangeValue(GetCloudPassword());

    // Fitting again makes the fitted size the smallest the dialog can be resized to.
    SetSizerAndFit(GetSizer(), false);
}

void CloudSettings::OnCancel(wxCommandEvent&) { EndDialog(wxID_CANCEL); }

void CloudSettings::OnHelp(wxCommandEvent&) { ShowHelp("#settings"); }

void CloudSettings::OnOK(wxCommandEvent&)
{
    // The chosen list entry, not whatever was typed into the combo box's edit field.
    const int selection = m_protocolCombo->GetSelection();
    s_cloudProtocol = selection == wxNOT_FOUND ? wxString() : m_protocolCombo->GetString(selection);
    s_cloudUrl = m_urlText->GetValue();
    s_cloudUsername = m_usernameText->GetValue();
    s_cloudPassword = m_passwordText->GetValue();
    SaveCloudSettings();
    EndDialog(wxID_OK);
}
