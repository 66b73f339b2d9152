// Installs one package of a sync run: download, target folder, extraction.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include "index/package_record.h"
#include "transfer/cloud_transfer.h"

class DownloadFolder;

// Downloads the package's archive through transfer into downloadFolder (the run's private
// folder), asks the operator for the target folder, and unpacks the archive there. Every
// failure is shown to the operator, parented by window. True when the archive was downloaded
// and extracted to its end.
bool InstallPackage(wxWindow* window, TonnikaExpress::CloudTransfer& transfer, const PackageRecord& record,
                    const DownloadFolder& downloadFolder);
