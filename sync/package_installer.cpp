/*
 * Installs one package in a fixed order: find its type's rules, download the archive with a retry
 * prompt, ask for the target folder, then extract. Each step ends the installation on failure once
 * its message was shown. The downloaded archive is deleted when the folder dialog is refused or
 * after the extraction ran, whatever its outcome. The folder the operator picks is stored in the
 * type's setting and becomes the dialog's start folder next time.
 */
#include "sync/package_installer.h"

#include <wx/filefn.h>

#include "settings/tonnika_reg.h"
#include "sync/download_folder.h"
#include "sync/extraction_progress.h"
#include "sync/messages.h"
#include "sync/package_extractor.h"
#include "sync/package_folder_dialog.h"
#include "sync/package_types.h"

namespace {

// False when the operator gave up, or the package is not in the cloud; the message was shown.
bool DownloadArchive(wxWindow* window, TonnikaExpress::CloudTransfer& transfer, const PackageRecord& record,
                     const wxString& archivePath)
{
    for (;;) {
        // The result codes are handled as follows: 2 offers a retry, 1 means the package is
        // missing from the cloud, and any other value counts as a finished download.
        switch (transfer.Download(record.GetFilename(), archivePath)) {
        case 2:
            // Answering Yes downloads again into the same path; any other answer ends the
            // installation.
            if (ShowMessage(window,
                            "Failed to download package '" + record.GetName() +
                                "' from the cloud, do you want to retry the download?",
                            wxYES_NO | wxICON_QUESTION) == wxYES)
                continue;
            return false;
        case 1:
            ShowMessage(window, "Error, could not locate package '" + record.GetName() + "' in the cloud",
                        wxOK | wxICON_WARNING);
            return false;
        default:
            return true;
        }
    }
}

// The folder the operator picked, remembered in the setting; empty when the dialog was
// cancelled.
wxString ChooseTargetFolder(wxWindow* window, const PackageTypeRules& rules)
{
    wxString startFolder;
    {
        // The setting reader lives only in this block, so it is gone before the modal dialog
        // opens.
        LarkspanReg reg;
        reg.ReadString(rules.folderSetting, startFolder);
    }
    PackageFolderDialog dialog(window, rules.folderPrompt, startFolder);
    if (dialog.ShowModal() != wxID_OK)
        return wxString();
    const wxString folder = dialog.GetChosenFolder();
    // An empty choice is not stored, so the previously remembered folder stays in the setting.
    if (!folder.empty()) {
        LarkspanReg reg;
        reg.SetValue(rules.folderSetting, folder);
    }
    return folder;
}

}  // namespace

bool InstallPackage(wxWindow* window, TonnikaExpress::CloudTransfer& transfer, const PackageRecord& record,
                    const DownloadFolder& downloadFolder)
{
    const PackageTypeRules* rules = FindPackageType(record.GetType());
    if (!rules) {
        ShowMessage(window,
                    "Package type '" + record.GetType() +
                        "' is not supported by this version of Vorn Tonnika Larkspan. You may need to upgrade",
                    wxOK | wxICON_WARNING);
        return false;
    }

    const wxString archivePath = downloadFolder.LocalPathFor(record.GetFilename());
    if (!DownloadArchive(window, transfer, record, archivePath))
        return false;

    const wxString targetFolder = ChooseTargetFolder(window, *rules);
    // A cancelled dialog yields an empty folder; the archive is deleted because nothing will
    // unpack it.
    if (targetFolder.empty()) {
        wxRemoveFile(archivePath);
        return false;
    }

    // The extractor takes its layout and playlist choices straight from the package type's rules.
    ExtractionRules extraction;
    extraction.treeLayout = rules->treeLayout;
    extraction.writePlaylist = rules->writePlaylist;
    bool extracted;
    {
        // The progress observer is scoped so that it is destroyed before the archive is deleted
        // and the result returned.
        ExtractionProgress progress(window);
        extracted = PackageExtractor(progress, extraction).Extract(archivePath, targetFolder);
    }
    // The archive has served its purpose; the next download of the package fetches it anew.
    wxRemoveFile(archivePath);
    return extracted;
}
