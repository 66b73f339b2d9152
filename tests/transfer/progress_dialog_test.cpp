// Downloads through the real progress dialog, watched from inside the plug-in's call: the
// dialog is there from the start at 0, follows each report, and is gone when Download returns.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "progress_dialog_fixture.h"
#include "support/test_env.h"
#include "transfer/cloud_transfer.h"
#include "transfer/cloud_transfer_progress.h"

namespace fs = std::filesystem;
using namespace TonnikaExpress;

namespace larkspan_test {
namespace {

// Each Seen entry records a plug-in event together with the dialog's visibility and value observed
// at that moment.
TEST_F(ProgressDialog, FollowsThePluginsReportsAndIsGoneOnReturn)
{
    UsePlugins({"cloudalpha.so"});
    Configure("Alpha", "/cloud");
    auto transfer = CreateCloudTransfer(frame);
    ASSERT_NE(transfer, nullptr);
    WatchDialog();

    // Report 100 reaches the dialog's maximum and wxPD_AUTO_HIDE hides it, which is why the final
    // "alpha returning" sees it hidden at 100.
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
    // A single entry means every dialog seen during the download was the one Download builds,
    // titled "Downloading from cloud" with the message "Please wait...".
    EXPECT_EQ(titles, (std::set<std::string>{"Downloading from cloud / Please wait..."}));
    // wxPD_APP_MODAL disables every top-level window while the dialog lives, the frame included.
    EXPECT_TRUE(frameDisabledDuringDownload) << "the whole application waits for the download";
    EXPECT_TRUE(parentIsFrame);
    // Download's flags omit wxPD_CAN_ABORT, so the user gets no cancel button.
    EXPECT_TRUE(noCancelButton);
    // The dialog is a local of CloudTransferModule::Download, so it is destroyed before the result
    // is returned.
    EXPECT_EQ(ProgressDialogsAlive(), 0);
    // Destroying the app-modal dialog enables the frame again.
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
    // silent.zip sends no report, so its dialog never reaches 100, is never auto-hidden and still
    // reads 0 when the plug-in returns.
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
    // Download hands back the plug-in's code unchanged: 1 for a missing remote file, 2 for a
    // failure.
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
    // CreateCloudTransfer checks only the name match and Open, not IsUsable, so a plug-in without
    // a download entry point still yields a transfer.
    ASSERT_NE(transfer, nullptr) << "it opens, though it is never offered in the settings";
    ProgressDialogWatch watch;
    // Events from opening the session are cleared, so the check below covers Download alone.
    ClearPluginEvents();
    // Without a download entry point, Download returns 2 before it constructs the dialog, so
    // nothing is shown and the plug-in is never called.
    EXPECT_EQ(transfer->Download("index.xml", Local("second.xml")), 2);
    EXPECT_FALSE(watch.sawDialog);
    EXPECT_TRUE(PluginEvents().empty());
    EXPECT_FALSE(fs::exists(Local("second.xml")));
}

TEST_F(ProgressDialog, TheFolderPluginDrivesTheDialogToTheEnd)
{
    const std::string cloud = MakeTempDir("cloud");
    // The file is 24 MiB of 'a', with the first byte of each 4096-byte block set to its block
    // index truncated to a char (content[8192] is 2), so a dropped or misplaced block changes the
    // file.
    std::string content(24u << 20, 'a');
    for (std::size_t i = 0; i < content.size(); i += 4096)
        content[i] = static_cast<char>(i / 4096);
    std::ofstream(fs::path(cloud) / "Music.zip", std::ios::binary) << content;
    setenv("LARKSPAN_SPY_TARGET", (RuntimeDir() + "/cloudfolder.so").c_str(), 1);
    UsePlugins({"cloudspy.so"});
    // Lower-case "folder" still selects the plug-in named "Folder", because ProtocolNamesMatch
    // ignores case.
    Configure("folder", wxString::FromUTF8(cloud));

    auto transfer = CreateCloudTransfer(frame);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->GetName(), "Folder");
    WatchDialog();
    EXPECT_EQ(transfer->Download("Music.zip", Local("Music.zip")), 0);
    EXPECT_EQ(transfer->Download("absent.zip", Local("absent.zip")), 1);
    // Destroying the transfer closes the session and unloads the plug-in before the file and the
    // dialog records are checked.
    transfer.reset();

    EXPECT_EQ(ReadFile(Local("Music.zip")), content);
    EXPECT_FALSE(fs::exists(Local("absent.zip")));
    ExpectDialogFollowedTheSpy();
}

TEST(CloudTransferProgress, NullContextAndOutOfRangeReports)
{
    // A null context touches no dialog and reports "not cancelled".
    EXPECT_EQ(CloudTransferProgress(nullptr, 50), 0);
    wxProgressDialog dialog("Downloading from cloud", "Please wait...", 100, nullptr, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    // The callback clamps -5 to 0 and 250 to 100 before Update, and it returns 0 because the
    // dialog was not cancelled.
    EXPECT_EQ(CloudTransferProgress(&dialog, -5), 0);
    EXPECT_EQ(dialog.GetValue(), 0);
    EXPECT_EQ(CloudTransferProgress(&dialog, 42), 0);
    EXPECT_EQ(dialog.GetValue(), 42);
    EXPECT_EQ(CloudTransferProgress(&dialog, 250), 0);  // a faulty plug-in must not upset the dialog
    EXPECT_EQ(dialog.GetValue(), 100);
}

}  // namespace
}  // namespace larkspan_test
