// The cloud settings dialog: protocol, URL, user name and password of the cloud folder.
#pragma once

#include <wx/dialog.h>

#include "transfer/cloud_transfer.h"

// Placeholder until the dialog is built: the layout class wxCloudSettings lives in
// settings/wx_cloud_settings.h and CloudSettings derives from it.
class CloudSettings : public wxDialog, public TonnikaExpress::CloudTransfer {
public:
    explicit CloudSettings(wxWindow* parent);
};
