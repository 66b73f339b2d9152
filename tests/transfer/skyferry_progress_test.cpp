// The Dropbox plug-in through the program's transfer and its progress dialog, against the
// local Dropbox service: the same dialog behaviour as with the folder plug-in.
#include <filesystem>

#include "progress_dialog_fixture.h"
#include "support/test_env.h"
#include "tests/dropbox_service/service_fixture.h"
#include "tests/skyferry/plugin_loader.h"
#include "tests/skyferry/service_test_base.h"
#include "transfer/cloud_transfer.h"

namespace fs = std::filesystem;
using namespace TonnikaExpress;

namespace larkspan_test {
namespace {

class SkyferryProgressDialog : public ProgressDialog {};

TEST_F(SkyferryProgressDialog, TheDropboxPluginDrivesTheDialogToTheEnd)
{
    DropboxService dropbox;
    const std::string plugin = skyferry_test::InstallPlugin(
        MakeTempDir("skyferry"), skyferry_test::SettingsFileText(skyferry_test::SettingsFor(dropbox)));
    std::string content((3u << 20) + 777, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 13 + (i >> 12));
    // Bigger than the service's control calls take: written straight into its store.
    dropbox.PutFile("/Radio/placeholder.txt", "x");
    skyferry_test::WriteFile(dropbox.DiskPath("/Radio/Music.zip"), content);

    setenv("LARKSPAN_SPY_TARGET", plugin.c_str(), 1);
    UsePlugins({"cloudspy.so"});
    Configure("dropbox", "Radio", "", wxString::FromUTF8(dropbox.options().refreshToken));
    auto transfer = CreateCloudTransfer(frame);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->GetName(), "Dropbox");
    WatchDialog();
    EXPECT_EQ(transfer->Download("Music.zip", Local("Music.zip")), 0);
    EXPECT_EQ(transfer->Download("absent.zip", Local("absent.zip")), 1);
    transfer.reset();

    EXPECT_TRUE(ReadFile(Local("Music.zip")) == content);
    EXPECT_FALSE(fs::exists(Local("absent.zip")));
    ExpectDialogFollowedTheSpy();
}

}  // namespace
}  // namespace larkspan_test
