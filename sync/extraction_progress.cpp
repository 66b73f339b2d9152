/*
 * Implements the extraction observer with wx dialogs. Started creates an app-modal progress dialog
 * ranged to the entry count. Progress updates it at most every 100 ms, except on reaching the
 * maximum, and does nothing before Started. AskOverwrite maps a four-button question onto the
 * overwrite answers, and ShowError shows an error message box.
 */
#include "sync/extraction_progress.h"

#include <algorithm>

#include <wx/msgdlg.h>

#include "sync/messages.h"

namespace {

// Updating the dialog repaints it and runs the event loop; more often than this only costs
// time in archives of many small files.
constexpr std::chrono::milliseconds kUpdateInterval(100);

}  // namespace

ExtractionProgress::ExtractionProgress(wxWindow* window) : m_window(window) {}

ExtractionProgress::~ExtractionProgress() = default;

void ExtractionProgress::Started(int totalEntries)
{
    // A gauge needs a range of at least one.
    m_maximum = std::max(totalEntries, 1);
    m_dialog = std::make_unique<wxProgressDialog>("Extracting archive", "Please wait...", m_maximum, m_window,
                                                  wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_REMAINING_TIME);
    m_lastUpdate = std::chrono::steady_clock::now();
}

void ExtractionProgress::Progress(int entriesDone)
{
    if (!m_dialog)
        return;
    // Counts beyond the range are clamped to it.
    const int value = std::min(entriesDone, m_maximum);
    const auto now = std::chrono::steady_clock::now();
    if (value < m_maximum && now - m_lastUpdate < kUpdateInterval)
        return;
    // The maximum is shown once; repeated calls with the same final value return here.
    if (value == m_shown && value == m_maximum)
        return;
    m_lastUpdate = now;
    m_shown = value;
    m_dialog->Update(value);
}

OverwriteAnswer ExtractionProgress::AskOverwrite(const wxString& fileName)
{
    // Parented by the progress dialog so it appears above it; before Started there is no parent.
    wxMessageDialog question(m_dialog.get(),
                             "The file '" + fileName +
                                 "' already exists in the target folder. Do you wish to replace it with the one from the cloud?",
                             kProgramCaption, wxYES_NO | wxCANCEL | wxHELP | wxICON_QUESTION);
    // Cancel and Help are relabelled to carry the "to all" answers, hence the switch mapping
    // wxID_CANCEL to YesToAll and wxID_HELP to NoToAll.
    question.SetYesNoCancelLabels("Yes", "No", "Yes to all");
    question.SetHelpLabel("No to all");
    switch (question.ShowModal()) {
    case wxID_NO:
        return OverwriteAnswer::No;
    case wxID_CANCEL:
        return OverwriteAnswer::YesToAll;
    case wxID_HELP:
        return OverwriteAnswer::NoToAll;
    // Covers wxID_YES and any other result.
    default:
        return OverwriteAnswer::Yes;
    }
}

void ExtractionProgress::ShowError(const wxString& message)
{
    ShowMessage(m_window, message, wxOK | wxICON_ERROR);
}
