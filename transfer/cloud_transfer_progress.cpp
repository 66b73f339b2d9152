#include "transfer/cloud_transfer_progress.h"

#include <algorithm>

#include <wx/progdlg.h>

extern "C" int CloudTransferProgress(void* context, int percent)
{
    if (!context)
        return 0;
    auto* dialog = static_cast<wxProgressDialog*>(context);
    if (dialog->WasCancelled())
        return 1;
    // A plug-in reporting outside 0..100 must not trip the dialog's range check.
    dialog->Update(std::clamp(percent, 0, 100));
    return 0;
}
