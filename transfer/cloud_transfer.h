// The program's side of a cloud transfer: an abstract transfer and how one is created.
#pragma once

#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/window.h>

namespace TonnikaExpress {

// One open connection to the cloud folder; destroying it ends the session.
class CloudTransfer {
public:
    // Loads the cloud settings first, so they (and the list of plug-in files) are in place
    // before any transfer exists.
    explicit CloudTransfer(wxWindow* parent);
    CloudTransfer(const CloudTransfer&) = delete;
    CloudTransfer& operator=(const CloudTransfer&) = delete;

    // The protocol's name; empty for a transfer without a plug-in.
    virtual wxString GetName();
    // 0 downloaded, 1 the remote file does not exist, 2 failure.
    virtual int Download(const wxString& remotePath, const wxString& localPath);
    virtual ~CloudTransfer() = default;
    // True when a session is open.
    virtual bool Open();

protected:
    wxWindow* m_parent;  // parents any dialog the transfer shows; may be null; not owned
};

// Appends the name of every usable plug-in, in the order the plug-in files were found.
// Each library is loaded, asked for its name and unloaded before the next is loaded.
void GetCloudProtocolNames(wxArrayString& names);

// An open transfer for the configured protocol, or null when nothing is configured, no
// plug-in carries that name or the session could not be opened. Only the first plug-in with
// the name is tried. The caller owns the result; destroying it closes the session and unloads
// the plug-in.
std::unique_ptr<CloudTransfer> CreateCloudTransfer(wxWindow* parent);

}  // namespace TonnikaExpress
