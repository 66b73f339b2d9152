// One sync run: from the Sync button to the saved local index.
#pragma once

#include <wx/frame.h>
#include <wx/string.h>

class SyncRun {
public:
    // Makes sure the per-user cache folder exists.
    explicit SyncRun(wxFrame* window);
    // The whole run; returns when every dialog it opened is closed.
    bool Run(bool showPrevious);

private:
    wxFrame* m_window;        // parent of every dialog of the run; not owned
    wxString m_cacheFolder;   // ends in a path separator
};
