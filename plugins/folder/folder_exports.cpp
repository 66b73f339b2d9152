// The six exports of the folder plug-in: a local or mounted folder plays the cloud folder.
// The URL setting is the folder's path; user name and password are not used.
#include <optional>

#include <syslog.h>

#include "plugin-api/cloud_txfr.h"
#include "plugins/folder/folder_root.h"
#include "plugins/folder/folder_transfer.h"
#include "plugins/common/wide_text.h"

using FolderPlugin::FolderRoot;
using plugin_common::WideToUtf8;

namespace {

// The one session of the process: the open folder, or nothing.
std::optional<FolderRoot> g_folder;

}  // namespace

extern "C" {

CLOUD_TXFR_EXPORT const wchar_t* CloudTxfrName(void) { return L"Folder"; }

// Opens a session on the folder named by url; user and password are ignored. Any earlier session
// is dropped first, so a failed open leaves no session and later transfers answer failure.
CLOUD_TXFR_EXPORT int CloudTxfrOpen(const wchar_t* user, const wchar_t* password, const wchar_t* url)
{
    (void)user;
    (void)password;
    // Exceptions from conversion, logging or path resolution become the failure code here, because
    // none may cross the C boundary.
    try {
        g_folder.reset();
        if (!url)
            return CLOUD_OPEN_FAILED;
        const std::string path = WideToUtf8(url);
        syslog(LOG_DEBUG, "Folder::Open '%s'", path.c_str());
        g_folder = FolderRoot::Open(path);
        if (!g_folder) {
            syslog(LOG_ERR, "Folder::Open cannot read the folder '%s'", path.c_str());
            return CLOUD_OPEN_FAILED;
        }
        return CLOUD_OPEN_OK;
    } catch (...) {
        g_folder.reset();
        return CLOUD_OPEN_FAILED;
    }
}

// Closing with no session open does nothing, since resetting an empty optional is harmless.
CLOUD_TXFR_EXPORT void CloudTxfrClose(void) { g_folder.reset(); }

CLOUD_TXFR_EXPORT int CloudTxfrUpload(const wchar_t* localPath, const wchar_t* remotePath,
                                      CloudTxfrProgress progress, void* context)
{
    // With no open folder or a null path there is nothing to resolve, so the transfer fails before
    // any conversion.
    if (!g_folder || !localPath || !remotePath)
        return CLOUD_TXFR_FAILED;
    try {
        const std::string remote = WideToUtf8(remotePath);
        syslog(LOG_DEBUG, "Folder::Upload '%s'", remote.c_str());
        FolderPlugin::ProgressReporter reporter(progress, context);
        // UploadFile's result is returned unchanged as the transfer result. The reporter lives
        // only for this one call.
        return FolderPlugin::UploadFile(*g_folder, WideToUtf8(localPath), remote, reporter);
    } catch (...) {
        return CLOUD_TXFR_FAILED;
    }
}

CLOUD_TXFR_EXPORT int CloudTxfrDownload(const wchar_t* remotePath, const wchar_t* localPath,
                                        CloudTxfrProgress progress, void* context)
{
    if (!g_folder || !localPath || !remotePath)
        return CLOUD_TXFR_FAILED;
    try {
        const std::string remote = WideToUtf8(remotePath);
        syslog(LOG_DEBUG, "Folder::Download '%s'", remote.c_str());
        FolderPlugin::ProgressReporter reporter(progress, context);
        // DownloadFile can also answer 1 when the remote file is absent, and that value is
        // returned unchanged too.
        return FolderPlugin::DownloadFile(*g_folder, remote, WideToUtf8(localPath), reporter);
    } catch (...) {
        return CLOUD_TXFR_FAILED;
    }
}

CLOUD_TXFR_EXPORT int CloudTxfrDelete(const wchar_t* remotePath)
{
    // A missing session has its own code here, unlike the transfers, which fold it into plain
    // failure.
    if (!g_folder)
        return CLOUD_DELETE_NO_SESSION;
    if (!remotePath)
        return CLOUD_DELETE_FAILED;
    try {
        const std::string remote = WideToUtf8(remotePath);
        syslog(LOG_DEBUG, "Folder::Delete '%s'", remote.c_str());
        // DeleteFile answers 1 for deleted or already absent and 0 otherwise; that value is
        // returned as is.
        return FolderPlugin::DeleteFile(*g_folder, remote);
    } catch (...) {
        return CLOUD_DELETE_FAILED;
    }
}

}  // extern "C"
