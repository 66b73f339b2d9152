#include "transfer/cloud_transfer_module.h"

#include <wx/log.h>
#include <wx/progdlg.h>

#include "settings/cloud_settings.h"
#include "transfer/cloud_transfer_progress.h"

namespace TonnikaExpress {
namespace {

template <typename Fn>
Fn EntryPoint(wxDynamicLibrary& library, const char* name)
{
    return reinterpret_cast<Fn>(library.GetSymbol(name));
}

}  // namespace

CloudTransferModule::CloudTransferModule(const wxString& pluginPath, wxWindow* parent)
    : CloudTransfer(parent)
{
    // Not quiet: a file named like a plug-in that is no library should be visible in the log.
    if (!m_library.Load(pluginPath, wxDL_NOW))
        return;

    // A plug-in may lack some entry points; that is not worth a message.
    wxLogNull noMissingSymbolMessages;
    m_nameFn = EntryPoint<CloudTxfrNameFn>(m_library, "CloudTxfrName");
    m_openFn = EntryPoint<CloudTxfrOpenFn>(m_library, "CloudTxfrOpen");
    m_closeFn = EntryPoint<CloudTxfrCloseFn>(m_library, "CloudTxfrClose");
    m_downloadFn = EntryPoint<CloudTxfrDownloadFn>(m_library, "CloudTxfrDownload");
    m_valid = m_nameFn && m_openFn && m_closeFn && m_downloadFn;
}

CloudTransferModule::~CloudTransferModule()
{
    // The session must never outlive the library.
    if (m_closeFn)
        m_closeFn();
    if (m_library.IsLoaded())
        m_library.Unload();
}

wxString CloudTransferModule::GetName()
{
    if (!m_nameFn)
        return "Unknown";
    const wchar_t* name = m_nameFn();
    return name ? wxString(name) : wxString();  // copied at once: it lives in the library
}

bool CloudTransferModule::Open()
{
    if (!m_openFn)
        return false;
    const wxString user = GetCloudUsername();
    const wxString password = GetCloudPassword();
    const wxString url = GetCloudUrl();
    return m_openFn(user.wc_str(), password.wc_str(), url.wc_str()) != 0;
}

int CloudTransferModule::Download(const wxString& remotePath, const wxString& localPath)
{
    if (!m_downloadFn)
        return 2;
    wxProgressDialog progress("Downloading from cloud", "Please wait...", 100, m_parent,
                              wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_REMAINING_TIME);
    return m_downloadFn(remotePath.wc_str(), localPath.wc_str(), CloudTransferProgress,
                        static_cast<void*>(&progress));
}

}  // namespace TonnikaExpress
