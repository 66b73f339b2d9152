// One sync run: from the Sync button to the saved local index.
#pragma once

#include <wx/frame.h>
#include <wx/string.h>

class PackageIndex;

class SyncRun {
public:
    // Makes sure the per-user cache folder exists (a failure is shown, and the run goes on).
    explicit SyncRun(wxFrame* window);
    // The whole run; returns when every dialog it opened is closed. True when the operator
    // chose packages and they were installed (whatever the outcome), false otherwise.
    bool Run(bool showPrevious);

    // Where the local index of the cloud database dbUniqueId lies in the cache folder, moving
    // the local index of earlier versions ("index.xml") there when the database has none yet.
    wxString LocalIndexPath(const wxString& dbUniqueId) const;

    // The cloud packages that are not installed yet or changed since, or all of them when
    // showPrevious is set.
    static PackageIndex BuildOfferList(const PackageIndex& cloud, const PackageIndex& local, bool showPrevious);
    // The local records whose packages are still in the cloud.
    static PackageIndex PruneToCloud(const PackageIndex& local, const PackageIndex& cloud);

private:
    wxFrame* m_window;        // parent of every dialog of the run; not owned
    wxString m_cacheFolder;   // ends in a path separator
};
