// Installing single packages as the operator sees it: real dialogs answered through the
// testing hook, archives fetched from a cloud folder through the folder plug-in.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/stdpaths.h>

#include "dialog_expectations.h"
#include "index/package_record.h"
#include "index/time_stamp.h"
#include "sync/download_folder.h"
#include "sync/package_installer.h"
#include "sync_fixture.h"

using namespace sync_test;
namespace fs = std::filesystem;

namespace {

// Every record gets the same fixed time stamp; the tests vary only file name, type and display
// name. The parsed stamp is dereferenced, so the literal has to parse.
PackageRecord Record(const std::string& filename, const std::string& type, const std::string& name)
{
    return PackageRecord(wxString::FromUTF8(filename), wxString::FromUTF8(type), wxString::FromUTF8(name),
                         *ParseTimeStamp("2026-01-01T10:00:00"));
}

// Each test gets a fresh cloud transfer from SyncFixture and a private download folder under the
// system temp folder. TearDown releases both before the base class tears down, in the reverse
// order of SetUp.
class InstallPackageTest : public SyncFixture {
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        transfer = OpenTransfer();
        downloads = std::make_unique<DownloadFolder>(wxStandardPaths::Get().GetTempDir());
        // An ASSERT in SetUp ends the test before any body runs when the private folder could not
        // be made.
        ASSERT_TRUE(downloads->IsOk());
    }
    void TearDown() override
    {
        downloads.reset();
        transfer.reset();
        SyncFixture::TearDown();
    }

    // Runs the real installer with the fixture's frame, the transfer and the download folder, so
    // its dialogs go to whatever WithDialogs is expecting.
    bool Install(const PackageRecord& record) { return InstallPackage(frame, *transfer, record, *downloads); }
    // What is left in the private download folder; an empty list after an install means the
    // archive was removed.
    std::vector<std::string> Downloaded() const { return ListFolder(std::string(downloads->GetPath().fn_str())); }

    std::unique_ptr<TonnikaExpress::CloudTransfer> transfer;
    std::unique_ptr<DownloadFolder> downloads;
};

TEST_F(InstallPackageTest, EachTypeLandsInItsFolderWithItsLayout)
{
    // Each type names the setting that remembers its folder, the folder dialog's prompt, and
    // whether the archive's folder tree is kept (only Database Audio) or flattened.
    struct Case {
        const char* type;
        const char* setting;
        const char* prompt;
        bool tree;
    };
    const Case cases[] = {
        {"Custom List", "DownloadFolder", "Select folder where media is to be stored", false},
        {"PlayList", "DownloadFolder", "Select folder where media is to be stored", false},
        {"Jingle/Adverts", "DownloadFolder", "Select folder where media is to be stored", false},
        {"Music", "DownloadFolder", "Select folder where media is to be stored", false},
        {"Database", "DatabaseFolder", "Select folder where database is to be stored", false},
        {"Database Audio", "DownloadFolder", "Select folder where media is to be stored", true},
    };
    // One archive serves every case: a nested track, a list.xml, and a playlist that names the
    // track by a backslash path.
    Publish("package.zip", {{"Folder/Sub/track.wav", "track"},
                            {"list.xml", "<list/>"},
                            {"playlist.m3u8", "#EXTM3U\nFolder\\Sub\\track.wav\n"}});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Each case gets its own target, type0 to type5, so files left by one case cannot satisfy
        // the next.
        const std::string target = media + "/type" + std::to_string(n++);
        fs::create_directories(target);
        // Seeds the remembered folder so StartsIn can check that the dialog opens there; the later
        // ReadSetting shows it was replaced by the chosen target.
        WriteSetting(c.setting, "/previous/choice");
        bool installed = false;
        WithDialogs([&] { installed = Install(Record("package.zip", c.type, "The package")); },
                    ExpectFolder(wxString::FromUTF8(target)).Prompt(c.prompt).StartsIn("/previous/choice"));
        EXPECT_TRUE(installed);
        EXPECT_EQ(ReadSetting(c.setting), wxString::FromUTF8(target));
        // In tree layout only Folder/Sub/track.wav appears. In flat layout the track lands at the
        // top and list.xml does not reach the target. The playlist is rewritten with CRLF endings
        // and the bare file name, so Folder\Sub\track.wav becomes track.wav.
        if (c.tree) {
            EXPECT_EQ(ReadFile(target + "/Folder/Sub/track.wav"), "track");
            EXPECT_EQ(ListFolder(target), std::vector<std::string>{"Folder"});
        } else {
            EXPECT_EQ(ReadFile(target + "/track.wav"), "track");
            EXPECT_EQ(ReadFile(target + "/playlist.m3u8"), "#EXTM3U\r\ntrack.wav\r\n");
            EXPECT_EQ(ListFolder(target), (std::vector<std::string>{"playlist.m3u8", "track.wav"}));
        }
        EXPECT_TRUE(Downloaded().empty()) << "the archive is removed once unpacked";
    }
}

TEST_F(InstallPackageTest, UnsupportedTypesAreRefusedBeforeAnyDownload)
{
    // Type names must match exactly: "music" and "Database audio" differ from accepted types only
    // by case and are refused too.
    for (const char* type : {"MetaData", "MetaData Update", "music", "Database audio"}) {
        bool installed = true;
        // A refused type shows only the warning; no folder dialog follows.
        WithDialogs([&] { installed = Install(Record("package.zip", type, "Meta")); },
                    ExpectMessage(wxString("Package type '") + type +
                                      "' is not supported by this version of Vorn Tonnika Larkspan. You may need to upgrade",
                                  kWarning));
        EXPECT_FALSE(installed) << type;
    }
    // The refusal comes before any download, so not even a partial archive is left.
    EXPECT_TRUE(Downloaded().empty());
}

TEST_F(InstallPackageTest, DuplicateNamesMeetTheOverwriteQuestionAndToAllEndsWithThePackage)
{
    // Three entries flatten to the same x.mp3, so b/x.mp3 meets the a/x.mp3 just written. y.mp3
    // meets a station file already in the media folder.
    Publish("dupes.zip", {{"a/x.mp3", "first"}, {"b/x.mp3", "second"}, {"c/x.mp3", "third"}, {"d/y.mp3", "y"}});
    WriteFile(media + "/y.mp3", "station's y");
    bool installed = false;
    // "Yes to all" on the first clash writes every later clash without asking ...
    WithDialogs([&] { installed = Install(Record("dupes.zip", "Music", "Dupes")); },
                ExpectFolder(wxString::FromUTF8(media)), ExpectOverwrite("x.mp3", "Yes to all"));
    EXPECT_TRUE(installed);
    // After "Yes to all" each later x.mp3 overwrites without a question, so the last entry's
    // content wins and y.mp3 is replaced silently.
    EXPECT_EQ(ReadFile(media + "/x.mp3"), "third");
    EXPECT_EQ(ReadFile(media + "/y.mp3"), "y");
    // ... and the next package asks again; "No to all" leaves every existing file alone.
    WriteFile(media + "/x.mp3", "station's x");
    WriteFile(media + "/y.mp3", "station's y");
    Publish("more.zip", {{"x.mp3", "new x"}, {"new.mp3", "new"}, {"y.mp3", "new y"}});
    // StartsIn(media) shows that the previous install remembered the chosen folder.
    WithDialogs([&] { installed = Install(Record("more.zip", "Music", "More")); },
                ExpectFolder(wxString::FromUTF8(media)).StartsIn(wxString::FromUTF8(media)),
                ExpectOverwrite("x.mp3", "No to all"));
    EXPECT_TRUE(installed);
    EXPECT_EQ(ReadFile(media + "/x.mp3"), "station's x");
    EXPECT_EQ(ReadFile(media + "/y.mp3"), "station's y");
    // A file with no clash is still written under "No to all".
    EXPECT_EQ(ReadFile(media + "/new.mp3"), "new");
    // "Yes" and "No" answer one file each.
    Publish("single.zip", {{"x.mp3", "single x"}, {"y.mp3", "single y"}, {"playlist.m3u8", "a\\new.mp3\n"}});
    WriteFile(media + "/playlist.m3u8", "station's playlist");
    WithDialogs([&] { installed = Install(Record("single.zip", "Music", "Single")); },
                ExpectFolder(wxString::FromUTF8(media)), ExpectOverwrite("x.mp3", "No"),
                ExpectOverwrite("y.mp3", "Yes"), ExpectOverwrite("playlist.m3u8", "No"));
    EXPECT_TRUE(installed);
    EXPECT_EQ(ReadFile(media + "/x.mp3"), "station's x");
    EXPECT_EQ(ReadFile(media + "/y.mp3"), "single y");
    // Answering No keeps the station's playlist; the archive's rewritten one is dropped.
    EXPECT_EQ(ReadFile(media + "/playlist.m3u8"), "station's playlist");
}

TEST_F(InstallPackageTest, FailedDownloadAsksToRetry)
{
    // A folder where the archive should be fails the transfer until the producer mends it.
    fs::create_directories(cloud + "/late.zip");
    // The retry question repeats word for word on each failed attempt.
    const wxString question = "Failed to download package 'Late' from the cloud, do you want to retry the download?";
    bool installed = true;
    // First run: Yes retries and fails again, and No gives up, so the installer never reaches the
    // folder dialog.
    WithDialogs([&] { installed = Install(Record("late.zip", "Music", "Late")); },
                ExpectMessage(question, kQuestion, wxID_YES), ExpectMessage(question, kQuestion, wxID_NO));
    EXPECT_FALSE(installed);

    // Second run: the Then action swaps the blocking folder for a real archive while the question
    // is open, so the retry succeeds and the install goes on to the folder dialog.
    WithDialogs([&] { installed = Install(Record("late.zip", "Music", "Late")); },
                ExpectMessage(question, kQuestion, wxID_YES).Then([&] {
                    fs::remove_all(cloud + "/late.zip");
                    Publish("late.zip", {{"late.mp3", "late"}});
                }),
                ExpectFolder(wxString::FromUTF8(media)));
    EXPECT_TRUE(installed);
    EXPECT_EQ(ReadFile(media + "/late.mp3"), "late");
}

TEST_F(InstallPackageTest, PackageAbsentFromTheCloudIsReported)
{
    bool installed = true;
    // The record names an archive that was never published; this is a warning and, unlike a failed
    // download, offers no retry.
    WithDialogs([&] { installed = Install(Record("gone.zip", "Music", "Gone")); },
                ExpectMessage("Error, could not locate package 'Gone' in the cloud", kWarning));
    EXPECT_FALSE(installed);
}

TEST_F(InstallPackageTest, CancelledFolderDialogRemovesTheArchiveAndKeepsTheSetting)
{
    Publish("package.zip", {{"a.mp3", "a"}});
    WriteSetting("DownloadFolder", media);
    bool installed = true;
    // The dialog is cancelled after the download. The archive is deleted, the setting is not
    // overwritten with "/ignored", and nothing is unpacked into media.
    WithDialogs([&] { installed = Install(Record("package.zip", "Music", "Package")); },
                ExpectFolder("/ignored", wxID_CANCEL).StartsIn(wxString::FromUTF8(media)));
    EXPECT_FALSE(installed);
    EXPECT_TRUE(Downloaded().empty());
    EXPECT_EQ(ReadSetting("DownloadFolder"), wxString::FromUTF8(media));
    EXPECT_TRUE(ListFolder(media).empty());
}

TEST_F(InstallPackageTest, DamagedArchiveLeavesTheStationsFilesIntact)
{
    // A large run of one byte that DamageStoredData can find in the archive and spoil.
    const std::string song(200 * 1024, 's');
    Publish("damaged.zip", {{"first.mp3", "first"}, {"song.mp3", song, true}});
    DamageStoredData(cloud + "/damaged.zip", song);
    WriteFile(media + "/song.mp3", "on air tonight");
    bool installed = true;
    // The overwrite question comes before the damage is found. Even after Yes the station's song
    // survives, and first.mp3, completed earlier, stays.
    WithDialogs([&] { installed = Install(Record("damaged.zip", "Music", "Damaged")); },
                ExpectFolder(wxString::FromUTF8(media)), ExpectOverwrite("song.mp3", "Yes"),
                ExpectMessage(wxString::FromUTF8("Error writing audio file '" + media + "/song.mp3'"), kError),
                ExpectMessage("Error extracting package archive", kError));
    EXPECT_FALSE(installed);
    EXPECT_EQ(ReadFile(media + "/song.mp3"), "on air tonight");
    EXPECT_EQ(ListFolder(media), (std::vector<std::string>{"first.mp3", "song.mp3"}));
}

TEST_F(InstallPackageTest, EntriesOutsideTheTargetAreRefused)
{
    // The second entry's name climbs two levels above the target.
    Publish("slip.zip", {{"ok/fine.wav", "fine"}, {"../../escaped.wav", "evil"}});
    bool installed = true;
    // Database Audio keeps folders, so the escape meets the tree layout. The error names the path
    // as joined, ../.. included.
    WithDialogs([&] { installed = Install(Record("slip.zip", "Database Audio", "Slip")); },
                ExpectFolder(wxString::FromUTF8(media)),
                ExpectMessage(wxString::FromUTF8("Error writing audio file '" + media + "/../../escaped.wav'"), kError),
                ExpectMessage("Error extracting package archive", kError));
    EXPECT_FALSE(installed);
    // The entry before the refused one stays, and nothing is written two levels up.
    EXPECT_EQ(ListFolder(media), std::vector<std::string>{"ok"});
    EXPECT_FALSE(fs::exists(fs::path(media).parent_path().parent_path() / "escaped.wav"));
}

TEST_F(InstallPackageTest, ArchiveThatIsNoZipIsReported)
{
    // Written straight into the cloud folder rather than through Publish, so the download succeeds
    // and the failure comes only when the archive is opened.
    WriteFile(cloud + "/broken.zip", "not an archive at all");
    bool installed = true;
    WithDialogs([&] { installed = Install(Record("broken.zip", "Music", "Broken")); },
                ExpectFolder(wxString::FromUTF8(media)), ExpectMessage("Error opening package archive", kError));
    EXPECT_FALSE(installed);
}

TEST_F(InstallPackageTest, FilenamesWithFoldersDownloadInsideThePrivateFolder)
{
    // The remote name reaches the plug-in as the index gives it; the local copy stays private.
    Publish("season/week1.zip", {{"w1.mp3", "week one"}});
    bool installed = false;
    WithDialogs([&] { installed = Install(Record("season/week1.zip", "Music", "Week 1")); },
                ExpectFolder(wxString::FromUTF8(media)));
    EXPECT_TRUE(installed);
    EXPECT_EQ(ReadFile(media + "/w1.mp3"), "week one");
}

TEST(DownloadFolder, IsPrivateKeepsEveryDownloadInsideAndIsRemovedAfterwards)
{
    const std::string temp = std::string(wxStandardPaths::Get().GetTempDir().fn_str());
    std::string path;
    {
        DownloadFolder folder(wxString::FromUTF8(temp));
        ASSERT_TRUE(folder.IsOk());
        path = std::string(folder.GetPath().fn_str());
        // The private folder is a direct child of the parent it was given.
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(temp));
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // Mode 0700: only the owner may list or enter it.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // Each remote name maps to a single file inside the folder. Every slash or backslash
        // becomes an underscore, and the names "", "." and ".." fall back to package.zip. For
        // example "/etc/passwd" becomes _etc_passwd and "../x.zip" becomes .._x.zip.
        const std::pair<const char*, const char*> names[] = {
            {"pkg.zip", "pkg.zip"}, {"a/b.zip", "a_b.zip"}, {"../x.zip", ".._x.zip"}, {"/etc/passwd", "_etc_passwd"},
            {"..", "package.zip"},  {".", "package.zip"},   {"", "package.zip"},       {"a\\..\\b", "a_.._b"},
        };
        for (const auto& [remote, local] : names)
            EXPECT_EQ(folder.LocalPathFor(remote), folder.GetPath() + "/" + local) << remote;
        // A file left inside must not stop the folder from being removed when the object goes.
        WriteFile(path + "/left.zip", "x");
    }
    EXPECT_FALSE(fs::exists(path));
    // A parent that does not exist gives an object whose IsOk is false.
    DownloadFolder refused("/nonexistent/folder");
    EXPECT_FALSE(refused.IsOk());
}

}  // namespace
