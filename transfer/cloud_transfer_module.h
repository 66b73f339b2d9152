// A cloud transfer backed by one plug-in library, loaded for the lifetime of the object.
#pragma once

#include <wx/dynlib.h>

#include "plugin-api/cloud_txfr.h"
#include "transfer/cloud_transfer.h"

namespace TonnikaExpress {

class CloudTransferModule : public CloudTransfer {
public:
    // Loads the library at pluginPath and binds the four entry points the program uses.
    // A file that is not a loadable library is reported by the framework's log; missing
    // entry points are not reported.
    CloudTransferModule(const wxString& pluginPath, wxWindow* parent);
    // Closes the plug-in's session (when it has a close entry point) and unloads it.
    ~CloudTransferModule() override;

    // The plug-in's protocol name, or "Unknown" when it has none.
    wxString GetName() override;
    // Downloads while an application-modal progress dialog follows the plug-in's reports.
    // Returns the plug-in's result unchanged, or 2 when it has no download entry point.
    int Download(const wxString& remotePath, const wxString& localPath) override;
    // Opens the plug-in's session with the stored user name, password and URL.
    bool Open() override;

    // True when the library loaded and has all four entry points.
    bool IsUsable() const { return m_valid; }

private:
    wxDynamicLibrary m_library;
    CloudTxfrNameFn m_nameFn = nullptr;
    CloudTxfrOpenFn m_openFn = nullptr;
    CloudTxfrCloseFn m_closeFn = nullptr;
    CloudTxfrDownloadFn m_downloadFn = nullptr;
    bool m_valid = false;
};

}  // namespace TonnikaExpress
