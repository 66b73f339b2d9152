#include "transfer/cloud_transfer.h"

#include "settings/cloud_settings.h"
#include "transfer/cloud_transfer_module.h"
#include "transfer/plugin_file_list.h"
#include "transfer/protocol_name_match.h"

namespace TonnikaExpress {

CloudTransfer::CloudTransfer(wxWindow* parent) : m_parent(parent) { LoadCloudSettings(); }

wxString CloudTransfer::GetName() { return wxString(); }

int CloudTransfer::Download(const wxString&, const wxString&) { return 2; }

bool CloudTransfer::Open() { return false; }

void GetCloudProtocolNames(wxArrayString& names)
{
    for (const wxString& path : s_cloudModulePaths) {
        CloudTransferModule module(path, nullptr);
        if (module.IsUsable())
            names.Add(module.GetName());
    }
}

std::unique_ptr<CloudTransfer> CreateCloudTransfer(wxWindow* parent)
{
    if (s_cloudModulePaths.empty())
        return nullptr;

    std::unique_ptr<CloudTransferModule> match;
    for (const wxString& path : s_cloudModulePaths) {
        // Each candidate is unloaded before the next one is loaded.
        auto candidate = std::make_unique<CloudTransferModule>(path, parent);
        if (IsCloudConfigured() && ProtocolNamesMatch(candidate->GetName(), GetCloudProtocol())) {
            match = std::move(candidate);
            break;
        }
    }
    // A later plug-in with the same name is never tried, even when this one fails to open.
    if (!match || !match->Open())
        return nullptr;
    return match;
}

}  // namespace TonnikaExpress
