// The plug-in contract, run against every registered plug-in (see plugin_contract.h).
#include "plugin_contract.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "plugin_library.h"
#include "support/files.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace larkspan_test {

// A function-local static is built on first use, so targets registered from static initialisers in
// other files find the vector ready whatever order the files initialise in.
std::vector<ContractTarget>& MutableTargets()
{
    static std::vector<ContractTarget> targets;
    return targets;
}

// The bool result lets a file bind the call to a namespace-scope constant and so run it during
// static initialisation, as the Dropbox target does.
bool AddContractTarget(ContractTarget target)
{
    MutableTargets().push_back(std::move(target));
    return true;
}

const std::vector<ContractTarget>& ContractTargets() { return MutableTargets(); }

namespace {

// Each instance takes one registered ContractTarget; SetUp gives every test a fresh remote, the
// plug-in loaded for it, a new local folder and no open session.
class PluginContract : public ::testing::TestWithParam<ContractTarget> {
protected:
    void SetUp() override
    {
        // The remote is made before the plug-in is loaded because its PluginPath may name a copy
        // configured for it; an empty path falls back to the target's pluginPath.
        remote = GetParam().makeRemote();
        const std::string path = remote->PluginPath();
        plugin = std::make_unique<PluginLibrary>(path.empty() ? GetParam().pluginPath : path);
        // A failed ASSERT in SetUp stops the test body, so the tests below call the six exports
        // without checking for null.
        ASSERT_TRUE(plugin->Loaded()) << plugin->Error();
        ASSERT_TRUE(plugin->Name && plugin->Open && plugin->Close && plugin->Upload && plugin->Download &&
                    plugin->Delete)
            << "all six exports are required";
        // This relies on Close doing nothing without a session, which
        // WithoutASessionTransfersFailAndTouchNoFile checks.
        plugin->Close();  // an empty slot whatever an earlier test left
        local = MakeTempDir("contract-local");
    }
    void TearDown() override
    {
        // Loaded is checked because SetUp may have stopped at its first assertion, leaving a
        // library whose exports were never bound.
        if (plugin && plugin->Loaded())
            plugin->Close();
    }

    // Any nonzero result counts as an open session; the sample cloud test expects 1 from the same
    // call.
    bool OpenUsable()
    {
        const auto args = remote->Usable();
        return plugin->Open(args.user.c_str(), args.password.c_str(), args.url.c_str()) != 0;
    }

    // Builds a wide path under the test's temporary folder; the file need not exist, since several
    // tests check that it never appears.
    std::wstring LocalPath(const std::string& name) const { return (fs::path(local) / name).wstring(); }

    // Declared before plugin so it is destroyed after it: members are destroyed in reverse order
    // of declaration.
    std::unique_ptr<ContractRemote> remote;  // outlives the plug-in loaded for it
    std::unique_ptr<PluginLibrary> plugin;
    std::string local;
    // Progress callbacks must pass back exactly this address; the download test compares every
    // recorded context with it.
    int marker = 0;  // its address is the progress context
};

// The text from a second call must equal the first, and both must equal the target's protocolName.
TEST_P(PluginContract, NamesItsProtocolWithAConstant)
{
    const wchar_t* first = plugin->Name();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::wstring(first), GetParam().protocolName);
    EXPECT_EQ(std::wstring(plugin->Name()), std::wstring(first));
}

// Without a session every transfer and delete must return 2, both before any Open and after the
// session is closed twice; afterwards no local file, remote file or progress report may show a
// change.
TEST_P(PluginContract, WithoutASessionTransfersFailAndTouchNoFile)
{
    remote->Put("index.xml", "remote");
    WriteFile(fs::path(local) / "kept.txt", "local");
    ProgressLog log;

    // One download goes to a new name and one onto an existing file, so a failure that still
    // creates or truncates its target shows in the checks at the end.
    auto expectNothingWorks = [&] {
        EXPECT_EQ(plugin->Download(L"index.xml", LocalPath("new.xml").c_str(), ProgressLog::Record, &marker), 2);
        EXPECT_EQ(plugin->Download(L"index.xml", LocalPath("kept.txt").c_str(), ProgressLog::Record, &marker), 2);
        EXPECT_EQ(plugin->Upload(LocalPath("kept.txt").c_str(), L"uploaded.txt", ProgressLog::Record, &marker), 2);
        EXPECT_EQ(plugin->Delete(L"index.xml"), 2);
    };
    expectNothingWorks();  // never opened
    plugin->Close();       // a close without a session does nothing
    ASSERT_TRUE(OpenUsable());
    plugin->Close();
    plugin->Close();  // the second close finds the slot empty
    expectNothingWorks();

    EXPECT_FALSE(fs::exists(fs::path(local) / "new.xml"));
    EXPECT_EQ(ReadFile(fs::path(local) / "kept.txt"), "local");
    EXPECT_EQ(remote->Get("index.xml"), "remote");
    EXPECT_EQ(remote->Get("uploaded.txt"), std::nullopt);
    EXPECT_TRUE(log.percents.empty());
}

// A refused Open returns 0, and a later download must still fail with 2 and create no local file.
TEST_P(PluginContract, FailedOpenLeavesNoUsableSession)
{
    remote->Put("index.xml", "remote");
    const auto bad = remote->Unusable();
    EXPECT_EQ(plugin->Open(bad.user.c_str(), bad.password.c_str(), bad.url.c_str()), 0);
    EXPECT_EQ(plugin->Download(L"index.xml", LocalPath("index.xml").c_str(), nullptr, nullptr), 2);
    EXPECT_FALSE(fs::exists(LocalPath("index.xml")));
}

TEST_P(PluginContract, DownloadCopiesTheFileWithProgressFromZeroToHundred)
{
    // 300 × 1024 + 17 = 307217 bytes, an odd size, so a transfer that works in power-of-two blocks
    // ends on a short one; the i * 7 + i / 251 pattern keeps blocks unlike each other, so a
    // repeated or shifted block fails the comparison.
    std::string content(300 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 251);
    remote->Put("Music 1.zip", content);
    ASSERT_TRUE(OpenUsable());

    ProgressLog log;
    EXPECT_EQ(plugin->Download(L"Music 1.zip", LocalPath("Music 1.zip").c_str(), ProgressLog::Record, &marker), 0);
    EXPECT_EQ(ReadFile(LocalPath("Music 1.zip")), content);
    // Whole percentages, never falling, ending at 100. (Whether 0 is reported first is the
    // plug-in's matter: the program's dialog starts at 0 anyway.)
    ASSERT_FALSE(log.percents.empty());
    // Percentages only need to be nondecreasing and end at 100; the first may be above 0.
    EXPECT_GE(log.percents.front(), 0);
    EXPECT_EQ(log.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(log.percents.begin(), log.percents.end()));
    for (void* context : log.contexts)
        EXPECT_EQ(context, &marker);
}

// The old content is longer than the new, so a download that writes without truncating would leave
// trailing bytes and fail the comparison.
TEST_P(PluginContract, DownloadReplacesAnExistingLocalFile)
{
    remote->Put("index.xml", "<new/>");
    WriteFile(fs::path(local) / "index.xml", "<old and longer/>");
    ASSERT_TRUE(OpenUsable());
    EXPECT_EQ(plugin->Download(L"index.xml", LocalPath("index.xml").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(ReadFile(LocalPath("index.xml")), "<new/>");
}

// 1 means the remote file is absent, apart from 2 for a failure; neither a new file nor the
// existing one may be touched.
TEST_P(PluginContract, DownloadOfAnAbsentFileReturnsOneAndTouchesNothing)
{
    WriteFile(fs::path(local) / "kept.zip", "local");
    ASSERT_TRUE(OpenUsable());
    ProgressLog log;
    EXPECT_EQ(plugin->Download(L"absent.zip", LocalPath("absent.zip").c_str(), ProgressLog::Record, &marker), 1);
    EXPECT_EQ(plugin->Download(L"absent.zip", LocalPath("kept.zip").c_str(), ProgressLog::Record, &marker), 1);
    EXPECT_FALSE(fs::exists(LocalPath("absent.zip")));
    EXPECT_EQ(ReadFile(LocalPath("kept.zip")), "local");
    // Exactly one entry, kept.zip, shows that no partial or temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(local), fs::directory_iterator()), 1);
}

TEST_P(PluginContract, DownloadIntoAMissingLocalFolderFails)
{
    remote->Put("index.xml", "x");
    ASSERT_TRUE(OpenUsable());
    // The plug-in must not create the missing parent folder; the download fails with 2.
    EXPECT_EQ(plugin->Download(L"index.xml", LocalPath("no-such-folder/index.xml").c_str(), nullptr, nullptr), 2);
}

// Delete reports success with 1, whereas Upload and Download report it with 0.
TEST_P(PluginContract, UploadThenDeleteRoundTrip)
{
    WriteFile(fs::path(local) / "up.zip", "uploaded content");
    ASSERT_TRUE(OpenUsable());

    ProgressLog log;
    EXPECT_EQ(plugin->Upload(LocalPath("up.zip").c_str(), L"up.zip", ProgressLog::Record, &marker), 0);
    EXPECT_EQ(remote->Get("up.zip"), "uploaded content");
    ASSERT_FALSE(log.percents.empty());
    EXPECT_EQ(log.percents.back(), 100);

    // A missing local source fails with 2 and must leave nothing on the remote.
    EXPECT_EQ(plugin->Upload(LocalPath("missing.zip").c_str(), L"missing.zip", nullptr, nullptr), 2);
    EXPECT_EQ(remote->Get("missing.zip"), std::nullopt);

    EXPECT_EQ(plugin->Delete(L"up.zip"), 1);
    EXPECT_EQ(remote->Get("up.zip"), std::nullopt);
    EXPECT_EQ(plugin->Delete(L"up.zip"), 1);  // already absent counts as deleted
}

// The target's label names each instance, which is why labels hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Plugins, PluginContract, ::testing::ValuesIn(ContractTargets()),
                         [](const ::testing::TestParamInfo<ContractTarget>& info) { return info.param.label; });

}  // namespace
}  // namespace larkspan_test
