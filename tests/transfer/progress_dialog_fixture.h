// Watching the progress dialog of a download from inside the plug-in's call (through the
// test plug-ins' events), shared by the tests of the test plug-ins and of the real ones.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/progdlg.h>

#include "support/files.h"
#include "transfer_fixture.h"

namespace larkspan_test {

// What the dialog showed at one moment inside the plug-in.
struct Seen {
    std::string event;
    bool shown;
    int value;
    bool operator==(const Seen& o) const { return event == o.event && shown == o.shown && value == o.value; }
};

void PrintTo(const Seen& s, std::ostream* os);
int ProgressDialogsAlive();

// Notices any event that concerns a progress dialog, to tell whether one was ever made.
class ProgressDialogWatch : public wxEventFilter {
public:
    ProgressDialogWatch() { wxEvtHandler::AddFilter(this); }
    ~ProgressDialogWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (wxDynamicCast(event.GetEventObject(), wxProgressDialog))
            sawDialog = true;
        return Event_Skip;
    }
    bool sawDialog = false;
};

class ProgressDialog : public TransferTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Records the dialog's state at every plug-in event that carries it.
    void WatchDialog();
    // For a download through the spy plug-in (cloudspy.so in front of a real plug-in): the
    // dialog was there at 0 from the start, moved only with the reports, followed each one and
    // hid itself at 100.
    void ExpectDialogFollowedTheSpy();

    std::wstring Local(const std::string& name) const { return (std::filesystem::path(local) / name).wstring(); }

    wxFrame* frame = nullptr;
    std::string local;
    std::vector<Seen> seen;
    std::set<std::string> titles;
    bool frameDisabledDuringDownload = true;  // the main window was disabled at every event
    bool parentIsFrame = true;
    bool noCancelButton = true;
};

}  // namespace larkspan_test
