#include "settings/cloud_settings_dialog.h"

CloudSettings::CloudSettings(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Cloud Settings"), TonnikaExpress::CloudTransfer(nullptr)
{
}
