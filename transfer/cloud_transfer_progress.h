// Connects a plug-in's progress reports to the progress dialog of a download.
#pragma once

extern "C" {

// The progress callback handed to CloudTxfrDownload. context is the download's
// wxProgressDialog (or null); percent is clamped to 0..100 before the dialog sees it.
// Returns 1 when the dialog was cancelled, else 0; plug-ins ignore the result.
int CloudTransferProgress(void* context, int percent);
}
