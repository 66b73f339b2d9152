// The extraction engine on real archives, answered directly (the dialogs that answer it in
// the program are tested with the whole installation).
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_env.h"
#include "sync/package_extractor.h"
#include "zip_builder.h"

using namespace sync_test;
namespace fs = std::filesystem;

namespace {

// Stands in for the program's dialogs. It records the entry total, checks that progress never goes
// backwards, answers overwrite questions from a queue and collects error messages for the test to
// compare.
class ScriptedObserver : public ExtractionObserver {
public:
    std::deque<OverwriteAnswer> answers;   // given in order; running out fails the test
    std::vector<std::string> questions;    // the file names asked about
    std::vector<std::string> errors;
    // -1 until Started is called, so a missing call can be told from an empty archive.
    int total = -1;
    int lastProgress = 0;

    void Started(int totalEntries) override { total = totalEntries; }
    void Progress(int entriesDone) override
    {
        EXPECT_GE(entriesDone, lastProgress);
        lastProgress = entriesDone;
    }
    OverwriteAnswer AskOverwrite(const wxString& fileName) override
    {
        questions.push_back(fileName.utf8_string());
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question about " << fileName;
            // The fallback is No because it changes no existing file.
            return OverwriteAnswer::No;
        }
        const OverwriteAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowError(const wxString& message) override { errors.push_back(message.utf8_string()); }
};

// Each test gets a new scratch folder from MakeTempDir, with the archive and the target side by
// side in it; observer starts with no answers queued.
class PackageExtractorTest : public ::testing::Test {
protected:
    std::string work = larkspan_test::MakeTempDir("extract");
    std::string archive = work + "/package.zip";
    std::string target = work + "/target";
    ScriptedObserver observer;

    void SetUp() override { fs::create_directories(target); }

    // Builds a fresh extractor for each call from the two rules; the defaults are flat layout with
    // the playlist written.
    bool Extract(bool tree = false, bool playlist = true)
    {
        ExtractionRules rules;
        rules.treeLayout = tree;
        rules.writePlaylist = playlist;
        PackageExtractor extractor(observer, rules);
        return extractor.Extract(wxString::FromUTF8(archive), wxString::FromUTF8(target));
    }
    std::string Target(const std::string& name) const { return ReadFile(target + "/" + name); }
};

TEST_F(PackageExtractorTest, FlatLayoutPutsEveryFileInTheTargetAndRewritesThePlaylist)
{
    // Holds a folder-only entry ending in a slash, a backslash path, two list.xml files and two
    // playlists that flatten onto the same names, and an inner playlist that comes before the
    // top-level one.
    WriteZip(archive, {
        {"Music/", "", false, true},
        {"Music/Rock/song.mp3", "song data"},
        {"list.xml", "<index/>"},
        {"Music/list.xml", "inner list"},
        {"Music\\Pop\\other.mp3", "other data", true},
        {"Music/playlist.m3u8", "#EXTM3U\nMusic\\song.mp3\n"},
        {"playlist.m3u8", "#EXTM3U\n#EXTINF:1,Song\nC:\\Music\\Rock\\song.mp3\n"},
    });
    // The second list.xml replaces the first without a question, so the single Yes answers the one
    // playlist clash.
    observer.answers = {OverwriteAnswer::Yes};
    ASSERT_TRUE(Extract());
    EXPECT_EQ(ListFolder(target), (std::vector<std::string>{"list.xml", "other.mp3", "playlist.m3u8", "song.mp3"}));
    EXPECT_EQ(Target("song.mp3"), "song data");
    EXPECT_EQ(Target("other.mp3"), "other data");
    EXPECT_EQ(Target("list.xml"), "inner list");
    // The inner playlist came first, byte for byte; the top-level one met it and was rewritten.
    EXPECT_EQ(observer.questions, std::vector<std::string>{"playlist.m3u8"});
    // The rewrite keeps #EXTINF lines, cuts each path to its file name and ends every line with
    // CRLF: C:\Music\Rock\song.mp3 becomes song.mp3.
    EXPECT_EQ(Target("playlist.m3u8"), "#EXTM3U\r\n#EXTINF:1,Song\r\nsong.mp3\r\n");
    EXPECT_TRUE(observer.errors.empty());
    // Seven entries in all, the folder-only entry included.
    EXPECT_EQ(observer.total, 7);
    EXPECT_EQ(observer.lastProgress, 7);  // skipped entries count too
    struct stat info;
    ASSERT_EQ(::stat((target + "/song.mp3").c_str(), &info), 0);
    // umask can be read only by setting it, so it is set to 0 and put back at once. A new file
    // should have 0666 less the mask, for example 0644 under 022.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(PackageExtractorTest, EachOverwriteAnswerHoldsAsTheOperatorMeantIt)
{
    struct Case {
        const char* what;
        std::deque<OverwriteAnswer> answers;
        size_t questions;
        const char* expectedA;
        const char* expectedB;
    };
    // a.wav (from x/a.wav) and b.wav clash and fresh.wav does not. The two to-all answers need one
    // question; the others need one per clash.
    const Case cases[] = {
        {"yes each time", {OverwriteAnswer::Yes, OverwriteAnswer::Yes}, 2, "new a", "new b"},
        {"no each time", {OverwriteAnswer::No, OverwriteAnswer::No}, 2, "old a", "old b"},
        {"yes then no", {OverwriteAnswer::Yes, OverwriteAnswer::No}, 2, "new a", "old b"},
        {"yes to all", {OverwriteAnswer::YesToAll}, 1, "new a", "new b"},
        {"no to all", {OverwriteAnswer::NoToAll}, 1, "old a", "old b"},
    };
    WriteZip(archive, {{"x/a.wav", "new a"}, {"fresh.wav", "fresh"}, {"b.wav", "new b"}});
    for (const Case& c : cases) {
        fs::remove_all(target);
        fs::create_directories(target);
        WriteFile(target + "/a.wav", "old a");
        WriteFile(target + "/b.wav", "old b");
        // A new observer for each case, so questions, progress and errors do not carry over.
        observer = ScriptedObserver();
        observer.answers = c.answers;
        EXPECT_TRUE(Extract()) << c.what;
        EXPECT_EQ(observer.questions.size(), c.questions) << c.what;
        EXPECT_EQ(Target("a.wav"), c.expectedA) << c.what;
        EXPECT_EQ(Target("b.wav"), c.expectedB) << c.what;
        EXPECT_EQ(Target("fresh.wav"), "fresh") << c.what;
        EXPECT_EQ(observer.lastProgress, 3) << c.what;
        // Exactly three files means no temporary copy survived, whichever answer was given.
        EXPECT_EQ(ListFolder(target).size(), 3u) << c.what << ": no temporary file left behind";
    }
}

TEST_F(PackageExtractorTest, AReplacedFileKeepsThePermissionsThePlayoutSystemReadsItWith)
{
    WriteZip(archive, {{"a.wav", "new a"}, {"playlist.m3u8", "#EXTM3U\r\nC:\\Music\\a.wav\r\n"}, {"b.wav", "new b"}});
    WriteFile(target + "/a.wav", "old a");
    WriteFile(target + "/playlist.m3u8", "old list");
    // Unusual modes, so keeping them cannot be mistaken for the umask's result.
    fs::permissions(target + "/a.wav", fs::perms(0604));
    fs::permissions(target + "/playlist.m3u8", fs::perms(0640));
    observer.answers = {OverwriteAnswer::YesToAll};
    // Under umask 077 a new file gets 0600. The old mask is restored before any ASSERT can leave
    // the test early.
    const mode_t oldMask = ::umask(077);
    const bool extracted = Extract();
    ::umask(oldMask);
    ASSERT_TRUE(extracted);
    EXPECT_EQ(Target("a.wav"), "new a");
    struct stat info {};
    ASSERT_EQ(::stat((target + "/a.wav").c_str(), &info), 0);
    // The 07777 mask also covers the setuid, setgid and sticky bits, so none may appear.
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    ASSERT_EQ(::stat((target + "/playlist.m3u8").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat((target + "/b.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "a new file takes the user's umask";
}

TEST_F(PackageExtractorTest, TreeLayoutReproducesFoldersAndLeavesThePlaylistOut)
{
    WriteZip(archive, {
        {"Folder/Sub/track.wav", "track"},
        {"Folder\\Other\\jingle.wav", "jingle"},
        {"top.wav", "top"},
        {"playlist.m3u8", "#EXTM3U\nx.wav\n"},
        {"list.xml", "<index/>"},
    });
    // The station's playlist shows that tree layout with writePlaylist off leaves it untouched.
    WriteFile(target + "/playlist.m3u8", "station's own");
    ASSERT_TRUE(Extract(true, false));
    EXPECT_EQ(Target("Folder/Sub/track.wav"), "track");
    EXPECT_EQ(Target("Folder/Other/jingle.wav"), "jingle");
    EXPECT_EQ(Target("top.wav"), "top");
    EXPECT_EQ(Target("playlist.m3u8"), "station's own");
    EXPECT_TRUE(observer.questions.empty()) << "nothing is asked about a playlist that is never written";
    // Neither list.xml nor the archive's playlist reaches the target in tree layout.
    EXPECT_EQ(ListFolder(target), (std::vector<std::string>{"Folder", "playlist.m3u8", "top.wav"}));
}

TEST_F(PackageExtractorTest, RefusesEntriesThatWouldLandOutsideTheTarget)
{
    struct Case {
        const char* name;
        bool tree;
    };
    // Names that climb out, carry a drive letter, or reduce to a folder rather than a file. a/..
    // is tried in both layouts, backslash forms too.
    const Case cases[] = {
        {"../escaped.wav", true}, {"a/../../escaped.wav", true}, {"a\\..\\..\\escaped.wav", true},
        {"C:\\escaped.wav", true},      {"C:escaped.wav", true},
        {"a/..", true},           {"a/..", false},                {"a\\.", false},
    };
    for (const Case& c : cases) {
        // work + "/target" is the same path as target.
        fs::remove_all(work + "/target");
        fs::create_directories(target);
        observer = ScriptedObserver();
        // The bad entry sits between two good ones: first.wav is written, and the check below
        // shows that after.wav never is.
        WriteZip(archive, {{"first.wav", "first"}, {c.name, "evil"}, {"after.wav", "after"}});
        EXPECT_FALSE(Extract(c.tree)) << c.name;
        // Two errors: the one for the file, then the general extraction failure.
        ASSERT_EQ(observer.errors.size(), 2u) << c.name;
        EXPECT_EQ(observer.errors[0].rfind("Error writing audio file '", 0), 0u) << observer.errors[0];
        EXPECT_EQ(observer.errors[1], "Error extracting package archive");
        EXPECT_EQ(ListFolder(target), std::vector<std::string>{"first.wav"}) << c.name;
        // Nothing lands beside the target in the work folder either.
        EXPECT_EQ(ListFolder(work), (std::vector<std::string>{"package.zip", "target"})) << c.name;
    }
}

TEST_F(PackageExtractorTest, DamagedEntryLeavesTheExistingFileIntact)
{
    // 64 KiB of one byte, so DamageStoredData can find the entry's data in the archive.
    const std::string media(64 * 1024, 'm');
    WriteZip(archive, {{"good.wav", "good"}, {"Music/song.mp3", media, true}, {"later.wav", "later"}});
    DamageStoredData(archive, media);
    WriteFile(target + "/song.mp3", "the station's song");
    observer.answers = {OverwriteAnswer::Yes};
    // Yes was given, yet the damaged entry does not replace the station's song, and later.wav
    // after it is never written.
    EXPECT_FALSE(Extract());
    EXPECT_EQ(Target("song.mp3"), "the station's song");
    EXPECT_EQ(Target("good.wav"), "good");  // completed files stay
    EXPECT_EQ(ListFolder(target), (std::vector<std::string>{"good.wav", "song.mp3"}));
    EXPECT_EQ(observer.errors,
              (std::vector<std::string>{"Error writing audio file '" + target + "/song.mp3'", "Error extracting package archive"}));
}

TEST_F(PackageExtractorTest, DamagedPlaylistLeavesTheExistingPlaylistIntact)
{
    // 200 lines make the playlist large enough for its data to be found and damaged.
    std::string playlist = "#EXTM3U\n";
    for (int i = 0; i < 200; ++i)
        playlist += "Music\\track" + std::to_string(i) + ".mp3\n";
    WriteZip(archive, {{"playlist.m3u8", playlist, true}});
    DamageStoredData(archive, playlist);
    WriteFile(target + "/playlist.m3u8", "old playlist");
    observer.answers = {OverwriteAnswer::Yes};
    // When the source playlist is damaged, no rewritten playlist replaces the old one.
    EXPECT_FALSE(Extract());
    EXPECT_EQ(Target("playlist.m3u8"), "old playlist");
    EXPECT_EQ(ListFolder(target), std::vector<std::string>{"playlist.m3u8"});
    EXPECT_EQ(observer.errors.back(), "Error extracting package archive");
}

TEST_F(PackageExtractorTest, ArchiveUnreadableBetweenEntriesIsAFailure)
{
    WriteZip(archive, {{"first.wav", "first"}, {"second.wav", "second"}});
    std::string bytes = ReadFile(archive);
    // Searching from offset 4 skips the first entry's header, which starts the file.
    const auto second = bytes.find("PK\x03\x04", 4);  // the local header of the second entry
    ASSERT_NE(second, std::string::npos);
    // Changing one byte of that signature leaves the first entry readable and makes the second
    // unreadable.
    bytes[second + 2] = 'X';
    WriteFile(archive, bytes);
    EXPECT_FALSE(Extract());
    // The unreadable header is reported as a write error for the second file, then as a general
    // failure.
    EXPECT_EQ(observer.errors,
              (std::vector<std::string>{"Error writing audio file '" + target + "/second.wav'", "Error extracting package archive"}));
    EXPECT_EQ(ListFolder(target), std::vector<std::string>{"first.wav"});
}

TEST_F(PackageExtractorTest, FolderThatCannotBeCreatedStopsTheExtraction)
{
    // A file named Folder blocks creating Folder/Sub in tree layout.
    WriteFile(target + "/Folder", "a file in the way");
    WriteZip(archive, {{"Folder/Sub/track.wav", "track"}, {"after.wav", "after"}});
    EXPECT_FALSE(Extract(true));
    // Three errors: the folder failure (with a system message after the colon), the file, then the
    // extraction.
    ASSERT_EQ(observer.errors.size(), 3u);
    EXPECT_EQ(observer.errors[0].rfind("Error creating folder structure: ", 0), 0u) << observer.errors[0];
    EXPECT_EQ(observer.errors[1], "Error writing audio file '" + target + "/Folder/Sub/track.wav'");
    EXPECT_EQ(observer.errors[2], "Error extracting package archive");
    // Extraction stops at the first entry, so after.wav is never reached.
    EXPECT_EQ(ListFolder(target), std::vector<std::string>{"Folder"});
}

TEST_F(PackageExtractorTest, UnreadableArchivesAreReportedAsSuch)
{
    // nullptr stands for no archive file at all. The other three are a text, a very short file and
    // an empty file, none of them a zip.
    for (const char* content : {static_cast<const char*>(nullptr), "this is not a zip archive", "short", ""}) {
        observer = ScriptedObserver();
        fs::remove(archive);
        if (content)
            WriteFile(archive, content);
        EXPECT_FALSE(Extract());
        // Each case reports only the opening error; no entry is attempted.
        EXPECT_EQ(observer.errors, std::vector<std::string>{"Error opening package archive"});
    }
}

TEST_F(PackageExtractorTest, TargetThatCannotBeWrittenIsReported)
{
    // A folder sits where the file should go, so writing fails even after Yes, and the folder is
    // left as it was.
    fs::create_directories(target + "/clash.wav");  // a folder where the file should go
    WriteZip(archive, {{"clash.wav", "data"}});
    observer.answers = {OverwriteAnswer::Yes};
    EXPECT_FALSE(Extract());
    EXPECT_EQ(observer.errors,
              (std::vector<std::string>{"Error writing audio file '" + target + "/clash.wav'", "Error extracting package archive"}));
    EXPECT_TRUE(fs::is_directory(target + "/clash.wav"));
}

}  // namespace
