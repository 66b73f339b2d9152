// The folder plug-in's file operations on an open folder, with the plug-in's result codes.
#pragma once

#include <string>

#include "plugins/folder/file_copy.h"
#include "plugins/folder/folder_root.h"

namespace FolderPlugin {

// 0 copied, 1 no such remote file (nothing local touched), 2 refused or failed.
int DownloadFile(const FolderRoot& root, const std::string& remoteName, const std::string& localPath,
                 ProgressReporter& progress);
// 0 copied, 2 refused or failed. Missing folders on the way inside the root are created.
int UploadFile(const FolderRoot& root, const std::string& localPath, const std::string& remoteName,
               ProgressReporter& progress);
// 1 deleted or already absent, 0 refused or failed. Folders are never deleted.
int DeleteFile(const FolderRoot& root, const std::string& remoteName);

}  // namespace FolderPlugin
