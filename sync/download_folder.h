// The private folder a sync run downloads into: made fresh inside the user's temporary
// folder (mode 0700, unpredictable name) and removed with everything in it when the run ends.
#pragma once

#include <wx/string.h>

class DownloadFolder {
public:
    // Makes the folder inside tempFolder; IsOk() tells whether that worked.
    explicit DownloadFolder(const wxString& tempFolder);
    ~DownloadFolder();
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;

    bool IsOk() const { return !m_path.empty(); }
    // Why the folder could not be made.
    const wxString& GetError() const { return m_error; }
    const wxString& GetPath() const { return m_path; }

    // Where a download of remoteName lands: always directly inside the folder, whatever
    // separators or dot names the remote name holds.
    wxString LocalPathFor(const wxString& remoteName) const;

private:
    wxString m_path;
    wxString m_error;
};
