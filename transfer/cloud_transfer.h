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
    // Loads the cloud settings first, so they are in place before any transfer exists.
    explicit CloudTransfer(wxWindow* parent);
    CloudTransfer(const CloudTransfer&) = delete;
    CloudTransfer& operator=(const CloudTransfer&) = delete;

    virtual wxString GetName();
    // 0 downloaded, 1 the remote file does not exist, 2 failure.
    virtual int Download(const wxString& remotePath, const wxString& localPath);
    virtual ~CloudTransfer() = default;
    virtual bool Open();

protected:
    wxWindow* m_parent;  // parents any dialog the transfer shows; not owned
};

// Appends the name of every usable plug-in, in the order the plug-in files were found.
void GetCloudProtocolNames(wxArrayString& names);

// An open transfer for the configured protocol, or null.
std::unique_ptr<CloudTransfer> CreateCloudTransfer(wxWindow* parent);

}  // namespace TonnikaExpress
