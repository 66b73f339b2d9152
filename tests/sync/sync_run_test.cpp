// Whole sync runs as the operator sees them: the cloud index fetched through the folder
// plug-in, the package list dialog, installation, and the local index left behind.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/stdpaths.h>

#include "dialog_expectations.h"
#include "index/package_index.h"
#include "settings/cloud_settings.h"
#include "sync/sync_run.h"
#include "sync_fixture.h"

using namespace sync_test;
namespace fs = std::filesystem;

namespace {

// This text must match the application's message exactly, because dialogs are matched by their
// text.
const char kCompleted[] = "Synchronization completed, all packages successfully updated";
const char kNothingNew[] = "No new packages available for download from the cloud";

// The completion notice is expected as an information box, answered with OK, under the program's
// title.
ExpectMessage Completed() { return ExpectMessage(kCompleted, kInformation, wxID_OK, "Vorn Tonnika Express"); }

// Each test here starts with four archives already in the cloud folder. Only the index decides
// which of them are offered.
class SyncRunTest : public SyncFixture {
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        // The playlist names its track by an absolute Windows path, which installation must cut to
        // the bare file name.
        Publish("rock.zip", {{"Rock/anthem.mp3", "anthem"}, {"playlist.m3u8", "#EXTM3U\nC:\\Rock\\anthem.mp3\n"}});
        Publish("jingles.zip", {{"top.wav", "top of hour"}});
        Publish("db.zip", {{"station.db", "database"}});
        Publish("db-audio.zip", {{"Cart/Sub/cart1.wav", "cart"}});
    }

    // The cache folder is the user data folder, with a trailing slash so file names can be
    // appended.
    std::string CacheFolder() const { return std::string(wxStandardPaths::Get().GetUserDataDir().fn_str()) + "/"; }
    // The names are sorted so that comparisons do not depend on the order of the index.
    std::vector<std::string> LocalNames(const std::string& file) const
    {
        std::vector<std::string> names;
        for (const PackageRecord& record : PackageIndex(wxString::FromUTF8(CacheFolder() + file)))
            names.push_back(record.GetFilename().utf8_string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A fresh SyncRun is built for each call, so only files and settings carry state between runs.
    bool Run(bool showPrevious)
    {
        SyncRun run(frame);
        return run.Run(showPrevious);
    }
};

TEST_F(SyncRunTest, FirstRunInstallsTheChosenPackagesAndTheSecondFindsNothingNew)
{
    // The local index will be named after the default identifier, "station-db".
    PublishIndex({{"rock.zip", "Music", "Rock"},
                  {"jingles.zip", "Jingle/Adverts", "Jingles"},
                  {"db.zip", "Database", "Station DB"},
                  {"db-audio.zip", "Database Audio", "Station carts"}});
    // Only Rock and Station DB are ticked, yet the "Database Audio" package is never listed and is
    // still installed and recorded. So it follows the database rather than being offered on its
    // own.
    ExpectPackageList list({"Rock", "Station DB"});
    bool result = false;
    // The dialogs are expected in this order: the media folder for Rock, then the database folder
    // with its own prompt, then a media folder that starts in the media path for the database
    // audio.
    WithDialogs([&] { result = Run(false); }, list, ExpectFolder(wxString::FromUTF8(media)),
                ExpectFolder(wxString::FromUTF8(database)).Prompt("Select folder where database is to be stored"),
                ExpectFolder(wxString::FromUTF8(media)).StartsIn(wxString::FromUTF8(media)), Completed());
    EXPECT_TRUE(result);
    EXPECT_EQ(*list.Shown(), (std::vector<std::string>{"Rock", "Jingles", "Station DB"}));
    EXPECT_EQ(ReadFile(media + "/anthem.mp3"), "anthem");
    EXPECT_EQ(ReadFile(media + "/playlist.m3u8"), "#EXTM3U\r\nanthem.mp3\r\n");
    // Database audio keeps its subfolders, while Rock's "Rock/anthem.mp3" lands flat in the media
    // folder.
    EXPECT_EQ(ReadFile(media + "/Cart/Sub/cart1.wav"), "cart");
    EXPECT_EQ(ReadFile(database + "/station.db"), "database");
    EXPECT_EQ(LocalNames("station-db.xml"), (std::vector<std::string>{"db-audio.zip", "db.zip", "rock.zip"}));
    EXPECT_TRUE(TempFolderContents().empty()) << "downloads leave nothing in the temporary folder";

    // Only what was not installed is offered again; ticking nothing ends the run quietly.
    ExpectPackageList second({});
    // Only Jingles is still new. Ticking nothing ends the run with false and no message.
    WithDialogs([&] { result = Run(false); }, second);
    EXPECT_FALSE(result);
    EXPECT_EQ(*second.Shown(), std::vector<std::string>{"Jingles"});

    PublishIndex({{"rock.zip", "Music", "Rock"}, {"db.zip", "Database", "Station DB"},
                  {"db-audio.zip", "Database Audio", "Station carts"}});
    // With Jingles gone from the cloud and everything else installed, nothing is offered, so only
    // a notice is shown.
    WithDialogs([&] { result = Run(false); }, ExpectMessage(kNothingNew, kInformation));
    EXPECT_FALSE(result);
}

TEST_F(SyncRunTest, ShowPreviousOffersEverythingAndChangedPackagesAreOfferedAgain)
{
    PublishIndex({{"rock.zip", "Music", "Rock"}, {"jingles.zip", "Jingle/Adverts", "Jingles"}});
    WithDialogs([&] { Run(false); }, ExpectPackageList({"Rock", "Jingles"}), ExpectFolder(wxString::FromUTF8(media)),
                ExpectFolder(wxString::FromUTF8(media)), Completed());

    // With showPrevious set, installed packages are listed too, and cancelling returns false.
    ExpectPackageList all({}, wxID_CANCEL);
    WithDialogs([&] { EXPECT_FALSE(Run(true)); }, all);
    EXPECT_EQ(*all.Shown(), (std::vector<std::string>{"Rock", "Jingles"}));

    // Same time stamp: not offered; an earlier one neither; a later one is.
    PublishIndex({{"rock.zip", "Music", "Rock", "2026-01-01T10:00:00"},
                  {"jingles.zip", "Jingle/Adverts", "Jingles", "2026-01-01T10:00:01Z"}});
    ExpectPackageList changed({"Jingles"});
    WithDialogs([&] { EXPECT_TRUE(Run(false)); }, changed, ExpectFolder(wxString::FromUTF8(media)),
                ExpectOverwrite("top.wav", "Yes"), Completed());
    EXPECT_EQ(*changed.Shown(), std::vector<std::string>{"Jingles"});
    const PackageIndex local(wxString::FromUTF8(CacheFolder() + "station-db.xml"));
    ASSERT_TRUE(local.Contains("jingles.zip"));
    // The stored stamp is the cloud's new one, formatted without a zone suffix.
    EXPECT_EQ(FormatTimeStamp(local.FindByFilename("jingles.zip")->GetTimeStamp()), "2026-01-01T10:00:01");
}

TEST_F(SyncRunTest, PackageThatLeftTheCloudIsPrunedAndFailuresAreNotRecorded)
{
    PublishIndex({{"rock.zip", "Music", "Rock"}, {"jingles.zip", "Jingle/Adverts", "Jingles"}});
    WithDialogs([&] { Run(false); }, ExpectPackageList({"Rock", "Jingles"}), ExpectFolder(wxString::FromUTF8(media)),
                ExpectFolder(wxString::FromUTF8(media)), Completed());
    EXPECT_EQ(LocalNames("station-db.xml"), (std::vector<std::string>{"jingles.zip", "rock.zip"}));

    // Jingles left the cloud; every chosen package fails: the index is still written, pruned,
    // and no completion message follows.
    PublishIndex({{"rock.zip", "Music", "Rock", "2026-02-01T00:00:00"},
                  {"meta.zip", "MetaData", "Meta"},
                  {"gone.zip", "Music", "Gone"}});
    bool result = false;
    // Cancelling Rock's folder, a missing archive and an unsupported type each fail one package.
    // The run still returns true and shows no completion message.
    WithDialogs([&] { result = Run(false); }, ExpectPackageList({"Rock", "Meta", "Gone"}),
                ExpectFolder("/ignored", wxID_CANCEL),
                ExpectMessage("Error, could not locate package 'Gone' in the cloud", kWarning),
                ExpectMessage("Package type 'MetaData' is not supported by this version of Vorn Tonnika Larkspan. "
                              "You may need to upgrade",
                              kWarning));
    EXPECT_TRUE(result);
    // Jingles is pruned because it left the cloud. Rock's failed update leaves its old stamp
    // below.
    EXPECT_EQ(LocalNames("station-db.xml"), std::vector<std::string>{"rock.zip"});
    const PackageIndex local(wxString::FromUTF8(CacheFolder() + "station-db.xml"));
    EXPECT_EQ(FormatTimeStamp(local.FindByFilename("rock.zip")->GetTimeStamp()), "2026-01-01T10:00:00");
}

TEST_F(SyncRunTest, LegacyIndexIsMovedAndDatabasesKeepSeparateIndexes)
{
    fs::create_directories(CacheFolder());
    WriteFile(CacheFolder() + "index.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TonnikaPackages>\n  <Package>\n"
              "    <Filename>rock.zip</Filename><Type>Music</Type><Name>Rock</Name>"
              "<TimeStamp>2026-01-01T10:00:00</TimeStamp>\n  </Package>\n</TonnikaPackages>\n");
    // The legacy "index.xml" in the cache counts as Rock already installed for "first-db". It is
    // then removed and replaced by "first-db.xml".
    PublishIndex({{"rock.zip", "Music", "Rock"}, {"jingles.zip", "Jingle/Adverts", "Jingles"}}, "first-db");
    ExpectPackageList first({"Jingles"});
    WithDialogs([&] { Run(false); }, first, ExpectFolder(wxString::FromUTF8(media)), Completed());
    EXPECT_EQ(*first.Shown(), std::vector<std::string>{"Jingles"}) << "the legacy index was used";
    EXPECT_FALSE(fs::exists(CacheFolder() + "index.xml"));
    EXPECT_EQ(LocalNames("first-db.xml"), (std::vector<std::string>{"jingles.zip", "rock.zip"}));

    // Another database starts from nothing, and its index lies beside the first one.
    PublishIndex({{"rock.zip", "Music", "Rock"}}, "second/db");
    WithDialogs([&] { Run(false); }, ExpectPackageList({"Rock"}), ExpectFolder(wxString::FromUTF8(media)), Completed());
    // The '/' in the identifier becomes '_' in the index file name.
    EXPECT_EQ(LocalNames("second_db.xml"), std::vector<std::string>{"rock.zip"});
    EXPECT_EQ(LocalNames("first-db.xml"), (std::vector<std::string>{"jingles.zip", "rock.zip"}));
}

TEST_F(SyncRunTest, CloudIndexWithoutDatabaseIdentifierKeepsItsIndexAsDotXml)
{
    PublishIndex({{"rock.zip", "Music", "Rock"}}, "");
    WithDialogs([&] { Run(false); }, ExpectPackageList({"Rock"}), ExpectFolder(wxString::FromUTF8(media)), Completed());
    // An empty identifier gives an index named just ".xml".
    EXPECT_EQ(LocalNames(".xml"), std::vector<std::string>{"rock.zip"});
}

TEST(SyncRunLists, DuplicatesAreOfferedOnceAndPruningKeepsOnlyWhatIsInTheCloud)
{
    const auto record = [](const char* file, const char* name, const char* time) {
        return PackageRecord(file, "Music", name, *ParseTimeStamp(time));
    };
    PackageIndex cloud;
    cloud.Append(record("a.zip", "A first", "2026-01-02T00:00:00"));
    cloud.Append(record("b.zip", "B", "2026-01-02T00:00:00"));
    // a.zip appears twice in the cloud, and the later entry, "A last", is the one offered.
    cloud.Append(record("a.zip", "A last", "2026-01-03T00:00:00"));
    PackageIndex local;
    local.Append(record("b.zip", "B", "2026-01-02T00:00:00"));
    local.Append(record("old.zip", "Old", "2025-01-01T00:00:00"));

    const PackageIndex offer = SyncRun::BuildOfferList(cloud, local, false);
    ASSERT_EQ(offer.size(), 1u);
    EXPECT_EQ(offer[0].GetName(), "A last");
    // With showPrevious, the duplicate a.zip still counts once, and the unchanged b.zip is added,
    // which gives 2.
    EXPECT_EQ(SyncRun::BuildOfferList(cloud, local, true).size(), 2u);

    // old.zip is missing from the cloud and is dropped. b.zip stays.
    const PackageIndex pruned = SyncRun::PruneToCloud(local, cloud);
    ASSERT_EQ(pruned.size(), 1u);
    EXPECT_EQ(pruned[0].GetFilename(), "b.zip");
}

TEST_F(SyncRunTest, EachWayTheRunEndsEarlyIsReported)
{
    // No index in the cloud folder.
    WithDialogs([&] { EXPECT_FALSE(Run(false)); },
                ExpectMessage("No packages available for download from the cloud", kWarning));
    // An index that cannot be fetched.
    fs::create_directories(cloud + "/index.xml");
    WithDialogs([&] { EXPECT_FALSE(Run(false)); },
                ExpectMessage("Unable to connect to cloud, please check your settings on the 'Settings, Cloud' menu",
                              kError));
    fs::remove_all(cloud + "/index.xml");
    // An index that is not one, or lists nothing.
    WriteFile(cloud + "/index.xml", "<wrong/>");
    WithDialogs([&] { EXPECT_FALSE(Run(false)); }, ExpectMessage(kNothingNew, kInformation));
    // The package list dialog cancelled: nothing is written.
    PublishIndex({{"rock.zip", "Music", "Rock"}});
    WithDialogs([&] { EXPECT_FALSE(Run(false)); }, ExpectPackageList({"Rock"}, wxID_CANCEL));
    EXPECT_FALSE(fs::exists(CacheFolder() + "station-db.xml"));
    // No plug-in for the configured protocol.
    s_cloudProtocol = "Nowhere";
    WithDialogs([&] { EXPECT_FALSE(Run(false)); },
                ExpectMessage("Fatal error, unable to create cloud transfer engine", kError));
    // None of these early ends may leave downloads in the temporary folder.
    EXPECT_TRUE(TempFolderContents().empty());
}

TEST_F(SyncRunTest, DownloadsGoToAPrivateFolderOfTheRun)
{
    PublishIndex({{"rock.zip", "Music", "Rock"}});
    std::vector<std::string> during;
    mode_t mode = 0;
    const std::string temp = std::string(wxStandardPaths::Get().GetTempDir().fn_str());
    // The check runs while the completion message is open, so it sees the temporary folder during
    // the run. Exactly one entry is expected, named "larkspan-…" and readable only by its owner
    // (0700), and it is gone afterwards.
    WithDialogs([&] { Run(false); }, ExpectPackageList({"Rock"}),
                ExpectFolder(wxString::FromUTF8(media)), Completed().Then([&] {
                    during = TempFolderContents();
                    struct stat info;
                    if (during.size() == 1 && ::stat((temp + "/" + during[0]).c_str(), &info) == 0)
                        mode = info.st_mode & 0777;
                }));
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind("larkspan-", 0), 0u);
    EXPECT_EQ(mode, 0700u);
    EXPECT_TRUE(TempFolderContents().empty());
}

TEST_F(SyncRunTest, CacheFolderThatCannotBeMadeIsReported)
{
    const std::string cache = CacheFolder();
    // The cache path ends in a slash, so one parent_path() gives the cache folder itself and two
    // give its parent. A plain file is then put where the cache folder belongs.
    fs::create_directories(fs::path(cache).parent_path().parent_path());
    WriteFile(fs::path(cache).parent_path().string(), "a file where the cache folder belongs");
    // Only constructing SyncRun is enough to trigger the report, and only the start of the message
    // is matched.
    WithDialogs([&] { SyncRun run(frame); },
                ExpectMessage("Fatal error creating cache path: ", kError).Prefix());
    // The blocking file is removed so that later tests can create the cache folder.
    fs::remove(fs::path(cache).parent_path());
}

}  // namespace
