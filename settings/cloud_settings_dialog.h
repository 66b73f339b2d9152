// The cloud settings dialog: protocol, URL, user name and password of the cloud folder.
#pragma once

#include "settings/wx_cloud_settings.h"
#include "transfer/cloud_transfer.h"

// Shown modally from Settings > Cloud. OK stores the four values in memory and in the settings
// store; Cancel changes nothing. The CloudTransfer base loads the settings before the dialog
// reads them.
class CloudSettings : public wxCloudSettings, public TonnikaExpress::CloudTransfer {
public:
    explicit CloudSettings(wxWindow* parent);

protected:
    void OnCancel(wxCommandEvent& event) override;
    void OnHelp(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
};
