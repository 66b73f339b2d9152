// The folder plug-in on its own: the contract, and what only a local folder can show
// (names that try to leave the folder, the exact progress steps, no half files).
#include <filesystem>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin_contract.h"
#include "plugin_library.h"
#include "support/files.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace larkspan_test {
namespace {

std::string FolderPluginPath() { return RuntimeDir() + "/cloudfolder.so"; }

// A contract remote backed by a fresh temporary folder: Usable passes that folder as the third
// open argument, the user and password are ignored, and Unusable names a folder that does not
// exist.
class FolderRemote : public ContractRemote {
public:
    FolderRemote() : m_folder(MakeTempDir("cloud")) {}
    OpenArgs Usable() override { return {L"ignored user", L"ignored password", m_folder.wstring()}; }
    OpenArgs Unusable() override { return {L"", L"", (m_folder / "no-such-folder").wstring()}; }
    void Put(const std::string& name, const std::string& content) override { WriteFile(m_folder / name, content); }
    // Missing names and folders both give nullopt, so only regular files count as present.
    std::optional<std::string> Get(const std::string& name) override
    {
        if (!fs::is_regular_file(m_folder / name))
            return std::nullopt;
        return ReadFile(m_folder / name);
    }

private:
    fs::path m_folder;
};

// A namespace-scope constant, so the folder target is added to the contract when the program
// starts.
const bool folderJoinsTheContract = AddContractTarget(
    {"Folder", FolderPluginPath(), L"Folder", [] { return std::make_unique<FolderRemote>(); }});

class FolderPlugin : public ::testing::Test {
protected:
    // Closes any session left open so each test starts without one; outside sits next to cloud,
    // where escaping names would lead.
    void SetUp() override
    {
        ASSERT_TRUE(plugin.Loaded()) << plugin.Error();
        plugin.Close();
        base = MakeTempDir("folder");
        cloud = base / "cloud";
        local = base / "local";
        outside = base / "outside";
        fs::create_directories(cloud);
        fs::create_directories(local);
        WriteFile(outside / "secret.txt", "outside the cloud folder");
    }
    void TearDown() override { plugin.Close(); }

    // Open returns 1 when the folder can be used and 0 otherwise, as the tests below expect.
    int Open(const fs::path& folder) { return plugin.Open(L"", L"", folder.wstring().c_str()); }

    std::vector<std::string> LocalEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(local))
            names.push_back(entry.path().filename().string());
        // Sorted so that the comparison at 635 does not depend on directory order.
        std::sort(names.begin(), names.end());
        return names;
    }

    PluginLibrary plugin{FolderPluginPath()};
    fs::path base, cloud, local, outside;
};

TEST_F(FolderPlugin, OpensOnlyAnExistingFolder)
{
    WriteFile(cloud / "index.xml", "x");
    EXPECT_EQ(Open(cloud), 1);
    EXPECT_EQ(Open(base / "missing"), 0);
    EXPECT_EQ(Open(cloud / "index.xml"), 0);  // a file is no folder
    EXPECT_EQ(plugin.Open(L"", L"", L""), 0);
    // A failed open ends the session that was there.
    EXPECT_EQ(plugin.Download(L"index.xml", (local / "index.xml").wstring().c_str(), nullptr, nullptr), 2);

    fs::create_symlink(cloud, base / "cloud-link");
    EXPECT_EQ(Open(base / "cloud-link"), 1);  // a mounted share is often reached through a link
    EXPECT_EQ(plugin.Download(L"index.xml", (local / "index.xml").wstring().c_str(), nullptr, nullptr), 0);
}

TEST_F(FolderPlugin, NamesThatLeaveTheFolderAreRefused)
{
    fs::create_directories(cloud / "sub");
    fs::create_directory_symlink(outside, cloud / "link-out");
    fs::create_symlink(outside / "secret.txt", cloud / "secret-link");
    // Resolved from cloud/sub, ../.. reaches base, so this link points at outside/secret.txt.
    fs::create_symlink("../../outside/secret.txt", cloud / "sub" / "relative-link");
    ASSERT_EQ(Open(cloud), 1);

    const std::wstring absolute = (outside / "secret.txt").wstring();
    // Refusal covers escapes by "..", absolute paths, links that point out and the empty name, and
    // also "sub/../index.xml", which would stay inside the folder.
    for (const std::wstring& name : {std::wstring(L"../outside/secret.txt"), std::wstring(L"sub/../../outside/secret.txt"),
                                     std::wstring(L"sub/../index.xml"), absolute, std::wstring(L"link-out/secret.txt"),
                                     std::wstring(L"secret-link"), std::wstring(L"sub/relative-link"), std::wstring(L"")}) {
        SCOPED_TRACE(fs::path(name).string());
        EXPECT_EQ(plugin.Download(name.c_str(), (local / "got").wstring().c_str(), nullptr, nullptr), 2);
        EXPECT_EQ(plugin.Delete(name.c_str()), 0);
        // Remade and removed on each pass, so the empty check at 524 can only fail through a file
        // that a download left.
        WriteFile(local / "up", "overwrite attempt");
        EXPECT_EQ(plugin.Upload((local / "up").wstring().c_str(), name.c_str(), nullptr, nullptr), 2);
        fs::remove(local / "up");
    }
    EXPECT_TRUE(LocalEntries().empty());
    EXPECT_EQ(ReadFile(outside / "secret.txt"), "outside the cloud folder");
    // Still one entry, so no upload landed in outside.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    // The links themselves are still there: refusing a name changes nothing.
    EXPECT_TRUE(fs::is_symlink(cloud / "secret-link"));
}

TEST_F(FolderPlugin, LinksThatStayInsideAndSubfoldersWork)
{
    WriteFile(cloud / "packages" / "Jingle ä €.zip", "jingle");
    fs::create_symlink("packages/Jingle ä €.zip", cloud / "latest.zip");
    ASSERT_EQ(Open(cloud), 1);

    EXPECT_EQ(plugin.Download(L"packages/Jingle ä €.zip", (local / "a.zip").wstring().c_str(), nullptr, nullptr), 0);
    // A leading "./" is accepted, and the link inside the folder is followed to its file.
    EXPECT_EQ(plugin.Download(L"./latest.zip", (local / "b.zip").wstring().c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(ReadFile(local / "a.zip"), "jingle");
    EXPECT_EQ(ReadFile(local / "b.zip"), "jingle");

    WriteFile(local / "up.zip", "up");
    // Missing parent folders of the upload target are created.
    EXPECT_EQ(plugin.Upload((local / "up.zip").wstring().c_str(), L"new/deeper/up.zip", nullptr, nullptr), 0);
    EXPECT_EQ(ReadFile(cloud / "new" / "deeper" / "up.zip"), "up");

    // Deleting a link removes the link, not what it points at; folders are never deleted.
    EXPECT_EQ(plugin.Delete(L"latest.zip"), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(cloud / "latest.zip")));
    EXPECT_TRUE(fs::exists(cloud / "packages" / "Jingle ä €.zip"));
    EXPECT_EQ(plugin.Delete(L"packages"), 0);
    EXPECT_EQ(plugin.Delete(L"."), 0);
    EXPECT_TRUE(fs::exists(cloud / "packages"));
}

// The reports a copy in blocks of the given size gives: each truncated percentage once, rising,
// 0 first and 100 only at the end.
std::vector<int> ExpectedReports(std::size_t size, std::size_t block)
{
    // Worked example for 12 MiB in 128 KiB blocks: 96 steps, the first reporting 131072 * 100 /
    // 12582912 = 1 and the last inside the loop 9500 / 96 = 98, so 99 never appears. The loop
    // stops before copied reaches size, so 100 is added only once, at the end; for size 0 the loop
    // never runs, giving {0, 100}.
    std::vector<int> reports{0};
    for (std::size_t copied = block; copied < size; copied += block) {
        const int percent = static_cast<int>(copied * 100 / size);
        // Several blocks can truncate to the same percentage; only a rise is recorded.
        if (percent > reports.back())
            reports.push_back(percent);
    }
    reports.push_back(100);
    return reports;
}

TEST_F(FolderPlugin, ProgressIsTruncatedRisingAndEndsAtHundredOnlyWhenComplete)
{
    // 12 MiB: the kernel copies it in 8 MiB steps, so two thirds in, 66.67 % must show as 66,
    // not 67. Between file systems the plug-in copies through a 128 KiB buffer instead.
    const std::size_t size = 12u << 20;
    WriteFile(cloud / "big.zip", std::string(size, 'm'));
    ASSERT_EQ(Open(cloud), 1);

    ProgressLog log;
    int marker = 0;
    ASSERT_EQ(plugin.Download(L"big.zip", (local / "big.zip").wstring().c_str(), ProgressLog::Record, &marker), 0);
    EXPECT_EQ(fs::file_size(local / "big.zip"), size);
    // Either copy path may run: one 8 MiB kernel step gives 8 * 100 / 12 = 66, or the 128 KiB
    // buffer gives the list from ExpectedReports.
    EXPECT_THAT(log.percents, ::testing::AnyOf(::testing::ElementsAre(0, 66, 100),
                                               ::testing::ElementsAreArray(ExpectedReports(size, 128u << 10))));
    // Every call must pass back the context given to Download.
    for (void* context : log.contexts)
        EXPECT_EQ(context, &marker);
}

TEST_F(FolderPlugin, CopiesBetweenFileSystemsThroughItsBuffer)
{
    // The kernel refuses to copy from one file system to another: the buffered copy takes over.
    struct stat here {}, shm {};
    // The same st_dev means the same file system, where this test would show nothing.
    if (::stat(local.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // Reuses the unique name of a fresh temporary folder for a folder under /dev/shm.
    const fs::path elsewhere = fs::path("/dev/shm") / fs::path(MakeTempDir("shm")).filename();
    fs::create_directories(elsewhere);
    // 5 MiB is 40 blocks of 128 KiB; the extra 12345 bytes make a 41st, partial block.
    std::string content((5u << 20) + 12345, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131) ^ (i >> 9));
    WriteFile(cloud / "across.zip", content);
    ASSERT_EQ(Open(cloud), 1);

    ProgressLog log;
    int marker = 0;
    const int result = plugin.Download(L"across.zip", (elsewhere / "across.zip").wstring().c_str(), ProgressLog::Record, &marker);
    const std::string copied = ReadFile(elsewhere / "across.zip");
    // Removed before the checks, so a failing expectation still leaves nothing in /dev/shm.
    fs::remove_all(elsewhere);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(copied == content);
    EXPECT_EQ(log.percents, ExpectedReports(content.size(), 128u << 10));
}

TEST_F(FolderPlugin, EmptyFileReportsZeroThenHundred)
{
    WriteFile(cloud / "empty.m3u8", "");
    ASSERT_EQ(Open(cloud), 1);
    ProgressLog log;
    int marker = 0;
    EXPECT_EQ(plugin.Download(L"empty.m3u8", (local / "empty.m3u8").wstring().c_str(), ProgressLog::Record, &marker), 0);
    EXPECT_EQ(log.percents, (std::vector<int>{0, 100}));
    EXPECT_TRUE(fs::is_regular_file(local / "empty.m3u8"));
}

TEST_F(FolderPlugin, FailedDownloadsLeaveNoHalfFile)
{
    WriteFile(cloud / "index.xml", "<new/>");
    fs::create_directories(cloud / "folder.zip");
    // A FIFO is not a regular file; its download is expected to fail with 2 and leave kept.xml
    // untouched.
    ASSERT_EQ(mkfifo((cloud / "pipe.zip").c_str(), 0600), 0);
    fs::create_directories(local / "occupied.xml");  // a folder where the file should go
    WriteFile(local / "kept.xml", "<old/>");
    ASSERT_EQ(Open(cloud), 1);

    EXPECT_EQ(plugin.Download(L"index.xml", (local / "occupied.xml").wstring().c_str(), nullptr, nullptr), 2);
    EXPECT_EQ(plugin.Download(L"folder.zip", (local / "kept.xml").wstring().c_str(), nullptr, nullptr), 2);
    EXPECT_EQ(plugin.Download(L"pipe.zip", (local / "kept.xml").wstring().c_str(), nullptr, nullptr), 2);
    EXPECT_EQ(ReadFile(local / "kept.xml"), "<old/>");
    // Only the two entries made before the downloads remain, so no temporary or partial file was
    // left behind.
    EXPECT_EQ(LocalEntries(), (std::vector<std::string>{"kept.xml", "occupied.xml"}));
    EXPECT_TRUE(fs::is_empty(local / "occupied.xml"));
}

TEST_F(FolderPlugin, RemoteFolderRemovedDuringTheSessionGivesAbsent)
{
    WriteFile(cloud / "index.xml", "x");
    ASSERT_EQ(Open(cloud), 1);
    fs::remove_all(cloud);
    // The session is still open but its folder is gone: the name counts as absent (1), not as a
    // failure (2).
    EXPECT_EQ(plugin.Download(L"index.xml", (local / "index.xml").wstring().c_str(), nullptr, nullptr), 1);
    EXPECT_TRUE(LocalEntries().empty());
}

}  // namespace
}  // namespace larkspan_test
