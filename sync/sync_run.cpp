/*
 * Runs one sync. It creates the cloud transfer and a private download folder, fetches and parses
 * the cloud index, and compares it with the local index kept for the same database. The operator
 * then chooses from the packages offered, each chosen package is installed, and the local index is
 * saved pruned to what the cloud still lists. Installed packages enter the local index as they
 * succeed, while failed ones keep their old record. Each early exit shows a message, except a
 * cancelled or empty choice.
 */
#include "sync/sync_run.h"

#include <memory>

#include <boost/filesystem/operations.hpp>
#include <wx/filefn.h>
#include <wx/progdlg.h>
#include <wx/stdpaths.h>

#include "index/cloud_package_index_dialog.h"
#include "index/package_index.h"
#include "sync/download_folder.h"
#include "sync/messages.h"
#include "sync/package_installer.h"
#include "transfer/cloud_transfer.h"

namespace {

const char kCloudIndexName[] = "index.xml";
// The single local index name that LocalIndexPath moves onto the per-database name; it is kept
// apart from the cloud index name even though the text is the same.
const char kLegacyIndexName[] = "index.xml";

// The database identifier names a file in the cache folder; separators in it must not make
// it name a file anywhere else.
wxString IndexFileStem(const wxString& dbUniqueId)
{
    // For example the identifier "a/b\c" gives the stem "a_b_c", so the index stays directly in
    // the cache folder.
    wxString stem = dbUniqueId;
    stem.Replace("/", "_");
    stem.Replace("\\", "_");
    return stem;
}

}  // namespace

SyncRun::SyncRun(wxFrame* window) : m_window(window)
{
    // Ends in a separator, so index file names are appended to it directly.
    const wxString cacheFolder = wxStandardPaths::Get().GetUserDataDir() + wxFILE_SEP_PATH;
    try {
        const boost::filesystem::path path(std::string(cacheFolder.fn_str()));
        if (!boost::filesystem::is_directory(boost::filesystem::status(path)))
            boost::filesystem::create_directories(path);
    } catch (const boost::filesystem::filesystem_error& error) {
        // The failure is only reported: m_cacheFolder is still set, and the later index reads and
        // saves use it.
        ShowMessage(m_window, "Fatal error creating cache path: " + wxString(error.what(), *wxConvFileName),
                    wxOK | wxICON_ERROR);
    }
    m_cacheFolder = cacheFolder;
}

wxString SyncRun::LocalIndexPath(const wxString& dbUniqueId) const
{
    const wxString path = m_cacheFolder + IndexFileStem(dbUniqueId) + ".xml";
    // An existing per-database index always wins.
    if (wxFileExists(path))
        return path;
    const wxString legacy = m_cacheFolder + kLegacyIndexName;
    // Otherwise the old single index is renamed onto the new name, overwriting it. If that rename
    // fails, the old file is used where it lies. With neither file present, the new path is
    // returned for a fresh index.
    if (wxFileExists(legacy) && !wxRenameFile(legacy, path, true))
        return legacy;
    return path;
}

PackageIndex SyncRun::BuildOfferList(const PackageIndex& cloud, const PackageIndex& local, bool showPrevious)
{
    PackageIndex offer;
    for (const PackageRecord& record : cloud) {
        const auto known = local.FindByFilename(record.GetFilename());
        // A cloud record is offered when no local record has its file name, when showPrevious is
        // set, or when its timestamp is newer; an equal or older timestamp keeps it off the list.
        if (known == local.end() || showPrevious || record.GetTimeStamp() > known->GetTimeStamp())
            offer.AddOrReplace(record);
    }
    return offer;
}

PackageIndex SyncRun::PruneToCloud(const PackageIndex& local, const PackageIndex& cloud)
{
    PackageIndex pruned;
    for (const PackageRecord& record : local) {
        // Local records are matched to the cloud by file name alone; records the cloud no longer
        // lists are dropped.
        if (cloud.Contains(record.GetFilename()))
            pruned.AddOrReplace(record);
    }
    return pruned;
}

bool SyncRun::Run(bool showPrevious)
{
    std::unique_ptr<TonnikaExpress::CloudTransfer> transfer = TonnikaExpress::CreateCloudTransfer(m_window);
    if (!transfer) {
        ShowMessage(m_window, "Fatal error, unable to create cloud transfer engine", wxOK | wxICON_ERROR);
        return false;
    }

    // Downloads go to a folder of this run that no other user can see or prepare.
    const DownloadFolder downloads(wxStandardPaths::Get().GetTempDir());
    if (!downloads.IsOk()) {
        ShowMessage(m_window, "Fatal error creating download folder: " + downloads.GetError(), wxOK | wxICON_ERROR);
        return false;
    }

    const wxString cloudIndexPath = downloads.LocalPathFor(kCloudIndexName);
    // Code 2 is reported as a connection problem and code 1 as an empty cloud; any other value
    // goes on to parse the index.
    switch (transfer->Download(kCloudIndexName, cloudIndexPath)) {
    case 2:
        ShowMessage(m_window, "Unable to connect to cloud, please check your settings on the 'Settings, Cloud' menu",
                    wxOK | wxICON_ERROR);
        return false;
    case 1:
        ShowMessage(m_window, "No packages available for download from the cloud", wxOK | wxICON_WARNING);
        return false;
    default:
        break;
    }
    const PackageIndex cloud(cloudIndexPath);
    // The downloaded index file is deleted right after cloud is built from it; only cloud is used
    // from here on.
    wxRemoveFile(cloudIndexPath);

    // The cloud's database identifier, read as UTF-8, picks the local index to compare with, so
    // different cloud databases keep separate local indexes.
    const wxString localIndexPath = LocalIndexPath(wxString::FromUTF8(cloud.GetDBUniqueId()));
    PackageIndex local(localIndexPath);

    const PackageIndex offer = BuildOfferList(cloud, local, showPrevious);
    if (offer.empty()) {
        ShowMessage(m_window, "No new packages available for download from the cloud", wxOK | wxICON_INFORMATION);
        return false;
    }

    PackageIndex chosen;
    {
        TonnikaExpress::CloudPackageIndexDialog dialog(m_window, offer);
        // Cancelling ends the run with no message and nothing saved.
        if (dialog.ShowModal() == wxID_CANCEL)
            return false;
        chosen = dialog.GetSelectedPackages();
    }
    if (chosen.empty())
        return false;

    // One step per chosen package; the update before each install shows that package's name.
    auto progress = std::make_unique<wxProgressDialog>("Synchronizing...", wxString(), static_cast<int>(chosen.size()),
                                                       m_window, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    // Out of the way of the transfer and extraction dialogs that appear in the middle.
    const wxRect rect = progress->GetRect();
    // Moves the dialog up and to the left by its own width and height.
    progress->Move(rect.x - rect.width, rect.y - rect.height);

    bool allInstalled = true;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const PackageRecord& record = chosen[i];
        progress->Update(static_cast<int>(i), "Synchronizing package '" + record.GetName() + "' from cloud");
        // Only a successful install updates the local record, so a failed package is offered again
        // on the next run.
        if (InstallPackage(m_window, *transfer, record, downloads))
            local.AddOrReplace(record);
        else
            allInstalled = false;
    }

    // The index is saved even when some installs failed, so the successful ones are remembered.
    if (!PruneToCloud(local, cloud).Save(localIndexPath))
        ShowMessage(m_window, "Error occurred writing the local package index file", wxOK | wxICON_ERROR);
    transfer.reset();

    // The completion message appears only when every install succeeded; each failure already
    // showed its own message.
    if (allInstalled)
        ShowMessage(m_window, "Synchronization completed, all packages successfully updated", wxOK | wxICON_INFORMATION,
                    "Vorn Tonnika Express");
    progress.reset();
    // True once packages were chosen, whatever the installs' outcome.
    return true;
}
