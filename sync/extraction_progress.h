// The extraction as the operator sees it: the "Extracting archive" progress dialog, the
// overwrite question with its four answers, and the failure messages.
#pragma once

#include <chrono>
#include <memory>

#include <wx/progdlg.h>

#include "sync/package_extractor.h"

class ExtractionProgress : public ExtractionObserver {
public:
    // window parents the progress dialog and the failure messages.
    explicit ExtractionProgress(wxWindow* window);
    ~ExtractionProgress() override;

    void Started(int totalEntries) override;
    void Progress(int entriesDone) override;
    OverwriteAnswer AskOverwrite(const wxString& fileName) override;
    void ShowError(const wxString& message) override;

private:
    wxWindow* m_window;
    std::unique_ptr<wxProgressDialog> m_dialog;
    int m_maximum = 0;
    int m_shown = -1;
    std::chrono::steady_clock::time_point m_lastUpdate;
};
