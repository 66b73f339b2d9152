#include "transfer/cloud_transfer.h"

#include "settings/cloud_settings.h"

namespace TonnikaExpress {

CloudTransfer::CloudTransfer(wxWindow* parent) : m_parent(parent) { LoadCloudSettings(); }
wxString CloudTransfer::GetName() { return wxString(); }
int CloudTransfer::Download(const wxString&, const wxString&) { return 2; }
bool CloudTransfer::Open() { return false; }

void GetCloudProtocolNames(wxArrayString&) {}
std::unique_ptr<CloudTransfer> CreateCloudTransfer(wxWindow*) { return nullptr; }

}  // namespace TonnikaExpress
