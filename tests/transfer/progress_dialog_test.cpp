// Downloads through the real progress dialog, watched from inside the plug-in's call: the
// dialog is there from the start at 0, follows each report, and is gone when Download returns.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/progdlg.h>

#include "support/test_env.h"
#include "transfer/cloud_transfer.h"
#include "transfer/cloud_transfer_progress.h"
#include "transfer_fixture.h"

namespace fs = std::filesystem;
using namespace TonnikaExpress;

namespace larkspan_test {
namespace {

// What the dialog showed at one moment inside the plug-in.
struct Seen {
    std::string event;
    bool shown;
    int value;
    bool operator==(const Seen& o) const { return event == o.event && shown == o.shown && value == o.value; }
};

void PrintTo(const Seen& s, std::ostream* os) { *os << "{" << s.event << ", " << s.shown << ", " << s.value << "}"; }

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

int ProgressDialogsAlive()
{
    int count = 0;
    for (wxWindow* window : wxTopLevelWindows)
        count += wxDynamicCast(window, wxProgressDialog) != nullptr;
    return count;
}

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
    void SetUp() override
    {
        TransferTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "Main window");
        frame->Show();
        local = MakeTempDir("downloads");
    }
    void TearDown() override
    {
        delete frame;  // no event loop runs between tests to finish a Destroy()
        TransferTest::TearDown();
    }

    // Records the dialog's state at every plug-in event that carries it.
    void WatchDialog()
    {
        OnPluginEvent([this](const std::string& event, void* context) {
            auto* dialog = static_cast<wxProgressDialog*>(context);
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

    std::wstring Local(const std::string& name) const { return (fs::path(local) / name).wstring(); }

    wxFrame* frame = nullptr;
    std::string local;
    std::vector<Seen> seen;
    std::set<std::string> titles;
    bool frameDisabledDuringDownload = true;  // the main window was disabled at every event
    bool parentIsFrame = true;
    bool noCancelButton = true;
};

TEST_F(ProgressDialog, FollowsThePluginsReportsAndIsGoneOnReturn)
{
    UsePlugins({"cloudalpha.so"});
    Configure("Alpha", "/cloud");
    auto transfer = CreateCloudTransfer(frame);
    ASSERT_NE(transfer, nullptr);
    WatchDialog();

    EXPECT_EQ(transfer->Download("Music 1.zip", Local("Music 1.zip")), 0);
    // Each report is seen before the callback passes it on, so the dialog shows the previous one.
    EXPECT_EQ(seen, (std::vector<Seen>{{"alpha download Music 1.zip", true, 0},
                                       {"alpha progress 0", true, 0},
                                       {"alpha progress 0", true, 0},
                                       {"alpha progress 10", true, 0},
                                       {"alpha progress 33", true, 10},
                                       {"alpha progress 33", true, 33},
                                       {"alpha progress 99", true, 33},
                                       {"alpha progress 100", true, 99},
                                       {"alpha returning", false, 100}}));
    EXPECT_EQ(titles, (std::set<std::string>{"Downloading from cloud / Please wait..."}));
    EXPECT_TRUE(frameDisabledDuringDownload) << "the whole application waits for the download";
    EXPECT_TRUE(parentIsFrame);
    EXPECT_TRUE(noCancelButton);
    EXPECT_EQ(ProgressDialogsAlive(), 0);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_EQ(ReadFile(Local("Music 1.zip")), "downloaded Music 1.zip");
}

TEST_F(ProgressDialog, SilentPluginLeavesTheDialogAtZeroAndEachDownloadHasItsOwn)
{
    UsePlugins({"cloudalpha.so"});
    Configure("Alpha", "/cloud");
    auto transfer = CreateCloudTransfer(frame);
    ASSERT_NE(transfer, nullptr);
    WatchDialog();

    EXPECT_EQ(transfer->Download("index.xml", Local("index.xml")), 0);
    EXPECT_EQ(transfer->Download("silent.zip", Local("silent.zip")), 0);
    EXPECT_EQ(seen.back(), (Seen{"alpha returning", true, 0}));
    EXPECT_EQ(ProgressDialogsAlive(), 0);
    // The second dialog started again at 0, after the first had reached 100.
    const auto second = std::find(seen.begin(), seen.end(), Seen{"alpha download silent.zip", true, 0});
    EXPECT_NE(second, seen.end());
}

TEST_F(ProgressDialog, ResultsPassThroughUnchanged)
{
    UsePlugins({"cloudalpha.so"});
    Configure("Alpha", "/cloud");
    auto transfer = CreateCloudTransfer(frame);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->Download("absent.zip", Local("absent.zip")), 1);
    EXPECT_EQ(transfer->Download("broken.zip", Local("broken.zip")), 2);
    EXPECT_FALSE(fs::exists(Local("absent.zip")));
    EXPECT_EQ(ProgressDialogsAlive(), 0);
}

TEST_F(ProgressDialog, PluginWithoutDownloadFailsWithoutShowingAnything)
{
    UsePlugins({"cloudalpha.so"});
    Configure("Alpha", "/cloud");
    {
        auto transfer = CreateCloudTransfer(frame);
        ProgressDialogWatch watch;
        ASSERT_EQ(transfer->Download("index.xml", Local("index.xml")), 0);
        EXPECT_TRUE(watch.sawDialog) << "the watch does see a dialog when there is one";
    }

    UsePlugins({"cloudnodownload.so"});
    Configure("NoDownload", "/cloud");
    auto transfer = CreateCloudTransfer(frame);
    ASSERT_NE(transfer, nullptr) << "it opens, though it is never offered in the settings";
    ProgressDialogWatch watch;
    ClearPluginEvents();
    EXPECT_EQ(transfer->Download("index.xml", Local("second.xml")), 2);
    EXPECT_FALSE(watch.sawDialog);
    EXPECT_TRUE(PluginEvents().empty());
    EXPECT_FALSE(fs::exists(Local("second.xml")));
}

TEST_F(ProgressDialog, TheFolderPluginDrivesTheDialogToTheEnd)
{
    const std::string cloud = MakeTempDir("cloud");
    std::string content(24u << 20, 'a');
    for (std::size_t i = 0; i < content.size(); i += 4096)
        content[i] = static_cast<char>(i / 4096);
    std::ofstream(fs::path(cloud) / "Music.zip", std::ios::binary) << content;
    setenv("LARKSPAN_SPY_TARGET", (RuntimeDir() + "/cloudfolder.so").c_str(), 1);
    UsePlugins({"cloudspy.so"});
    Configure("folder", wxString::FromUTF8(cloud));

    auto transfer = CreateCloudTransfer(frame);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->GetName(), "Folder");
    WatchDialog();
    EXPECT_EQ(transfer->Download("Music.zip", Local("Music.zip")), 0);
    EXPECT_EQ(transfer->Download("absent.zip", Local("absent.zip")), 1);
    transfer.reset();

    EXPECT_EQ(ReadFile(Local("Music.zip")), content);
    EXPECT_FALSE(fs::exists(Local("absent.zip")));
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front(), (Seen{"spy download", true, 0}));
    int shown = 0;
    for (const Seen& s : seen) {
        const int percent = s.event.find("progress") != std::string::npos ? std::stoi(s.event.substr(s.event.rfind(' '))) : -1;
        if (s.event.rfind("spy progressed", 0) == 0) {
            EXPECT_EQ(s.value, percent) << "the dialog follows each report";
            EXPECT_EQ(s.shown, percent < 100) << "and hides itself at 100";
        } else if (s.event.rfind("spy progress ", 0) == 0) {
            EXPECT_EQ(s.value, shown) << "nothing moves the dialog but the reports";
        }
        if (percent >= 0)
            shown = percent;
    }
    EXPECT_EQ(shown, 100);
    EXPECT_TRUE(frameDisabledDuringDownload);
    EXPECT_EQ(ProgressDialogsAlive(), 0);
}

TEST(CloudTransferProgress, NullContextAndOutOfRangeReports)
{
    EXPECT_EQ(CloudTransferProgress(nullptr, 50), 0);
    wxProgressDialog dialog("Downloading from cloud", "Please wait...", 100, nullptr, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    EXPECT_EQ(CloudTransferProgress(&dialog, -5), 0);
    EXPECT_EQ(dialog.GetValue(), 0);
    EXPECT_EQ(CloudTransferProgress(&dialog, 42), 0);
    EXPECT_EQ(dialog.GetValue(), 42);
    EXPECT_EQ(CloudTransferProgress(&dialog, 250), 0);  // a faulty plug-in must not upset the dialog
    EXPECT_EQ(dialog.GetValue(), 100);
}

}  // namespace
}  // namespace larkspan_test
