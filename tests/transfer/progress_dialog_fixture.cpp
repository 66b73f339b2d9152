/*
 * Watches the progress dialog of a download from inside the plug-in's call: for every plug-in
 * event whose context is a progress dialog, WatchDialog records its visibility and value, its
 * title and message, and whether the main frame is disabled. ExpectDialogFollowedTheSpy then
 * checks that record against the spy plug-in's reports. WatchDialog must be registered before the
 * download starts.
 */
#include "progress_dialog_fixture.h"

#include <ostream>

#include "support/test_env.h"

namespace fs = std::filesystem;

namespace larkspan_test {

void PrintTo(const Seen& s, std::ostream* os) { *os << "{" << s.event << ", " << s.shown << ", " << s.value << "}"; }

int ProgressDialogsAlive()
{
    int count = 0;
    // Counts top-level windows that are progress dialogs; after a finished download it must be
    // zero.
    for (wxWindow* window : wxTopLevelWindows)
        count += wxDynamicCast(window, wxProgressDialog) != nullptr;
    return count;
}

void ProgressDialog::SetUp()
{
    TransferTest::SetUp();
    frame = new wxFrame(nullptr, wxID_ANY, "Main window");
    frame->Show();
    local = MakeTempDir("downloads");
}

void ProgressDialog::TearDown()
{
    delete frame;  // no event loop runs between tests to finish a Destroy()
    TransferTest::TearDown();
}

void ProgressDialog::WatchDialog()
{
    OnPluginEvent([this](const std::string& event, void* context) {
        auto* dialog = static_cast<wxProgressDialog*>(context);
        // Load and unload events carry no context and are skipped.
        if (!dialog)
            return;
        seen.push_back({event, dialog->IsShown(), dialog->GetValue()});
        titles.insert(dialog->GetTitle().utf8_string() + " / " + dialog->GetMessage().utf8_string());
        if (dialog->IsShown())  // once hidden at 100, the application is free again
            frameDisabledDuringDownload &= !frame->IsEnabled();
        parentIsFrame &= dialog->GetParent() == frame;
        noCancelButton &= dialog->FindWindow(wxID_CANCEL) == nullptr;
    });
}

void ProgressDialog::ExpectDialogFollowedTheSpy()
{
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front(), (Seen{"spy download", true, 0}));
    int shown = 0;
    for (const Seen& s : seen) {
        // A starts-with test; "spy progressed 33" also starts with "spy progress", so report is
        // true for both kinds.
        const bool report = s.event.rfind("spy progress", 0) == 0;
        // Parses from the last space: "spy progress 33" gives 33.
        const int percent = report ? std::stoi(s.event.substr(s.event.rfind(' '))) : -1;
        if (s.event.rfind("spy progressed", 0) == 0) {
            EXPECT_EQ(s.value, percent) << "the dialog follows each report";
            EXPECT_EQ(s.shown, percent < 100) << "and hides itself at 100";
        } else if (report) {
            // Before the program's callback runs, the dialog still shows the previous report:
            // after "progressed 10", "progress 33" must see 10.
            EXPECT_EQ(s.value, shown) << "nothing moves the dialog but the reports";
        }
        if (report)
            shown = percent;
    }
    EXPECT_EQ(shown, 100);
    EXPECT_EQ(titles, (std::set<std::string>{"Downloading from cloud / Please wait..."}));
    EXPECT_TRUE(frameDisabledDuringDownload);
    EXPECT_TRUE(parentIsFrame);
    EXPECT_EQ(ProgressDialogsAlive(), 0);
}

}  // namespace larkspan_test
