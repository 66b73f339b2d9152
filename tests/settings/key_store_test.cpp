// The per-user settings store: one file per key, values of three kinds, exact round trips, and
// damaged files that read as what of them is well formed and are replaced whole on a save.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include <sys/stat.h>

#include <wx/log.h>
#include <wx/utils.h>

#include "settings/tonnika_reg.h"
#include "settings_files.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace settings_test;

namespace {

class KeyStore : public ::testing::Test {
protected:
    void SetUp() override { RemoveStore(); }
};

TEST_F(KeyStore, FirstUseCreatesAnEmptyPrivateStoreBelowTheConfigFolder)
{
    const std::string file = StoreFile();
    EXPECT_EQ(file, larkspan_test::TestHome() + "/.config/Quillbrook Productions Inc./Larkspan.conf");
    {
        LarkspanReg reg;
        EXPECT_TRUE(reg.Exists());
        wxString value = "untouched";
        EXPECT_FALSE(reg.ReadString("CloudUrl", value));
        EXPECT_TRUE(value.empty());
        EXPECT_EQ(reg.GetKeyPath(), "SOFTWARE\\Quillbrook Productions Inc.\\Larkspan");
    }
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(Mode(fs::path(file).parent_path().string()), 0700u);
}

TEST_F(KeyStore, TextsRoundTripExactly)
{
    const wxString texts[] = {
        "Dropbox",
        "  leading and trailing spaces  ",
        wxString::FromUTF8("Sjöström Ünïcødé 日本語 🎵"),
        "line one\nline two\r\nline three\r",
        "tab\there",
        "C:\\Media\\Music\\",
        "name=value # not a comment ; nor this",
        "",
        wxString("nul\0inside", 10),
        "\x01\x1f\x7f control characters",
    };
    {
        LarkspanReg reg;
        int n = 0;
        for (const wxString& text : texts)
            ASSERT_TRUE(reg.SetValue(wxString::Format("Value%d", n++), text));
        EXPECT_TRUE(reg.SetValue(wxString::FromUTF8(" odd = #name\n"), "odd name"));
    }
    LarkspanReg reg;  // a fresh object reads the file again
    int n = 0;
    for (const wxString& text : texts) {
        wxString read;
        EXPECT_TRUE(reg.ReadString(wxString::Format("Value%d", n++), read));
        EXPECT_EQ(read, text) << "value " << n - 1;
    }
    wxString odd;
    EXPECT_TRUE(reg.ReadString(wxString::FromUTF8(" odd = #name\n"), odd));
    EXPECT_EQ(odd, "odd name");
}

TEST_F(KeyStore, ValuesOfAnotherKindFailToRead)
{
    LarkspanReg reg;
    ASSERT_TRUE(reg.WriteNumber("Count", 42));
    ASSERT_TRUE(reg.SetValue("Name", "42"));

    wxString text = "untouched";
    EXPECT_FALSE(reg.ReadString("Count", text));
    EXPECT_TRUE(text.empty());
    wxInt32 number = 7;
    EXPECT_FALSE(reg.ReadNumber("Name", number));
    EXPECT_EQ(number, 0);
    bool flag = true;
    EXPECT_FALSE(reg.ReadBool("Name", flag));
    EXPECT_TRUE(flag) << "a failed ReadBool leaves its output alone";
    EXPECT_FALSE(reg.ReadBool("Missing", flag));
    EXPECT_TRUE(flag);

    EXPECT_TRUE(reg.ReadNumber("Count", number));
    EXPECT_EQ(number, 42);
    EXPECT_TRUE(reg.ReadBool("Count", flag));
    EXPECT_TRUE(flag);
}

TEST_F(KeyStore, NumbersAndFlagsAre32BitValues)
{
    LarkspanReg reg;
    for (wxInt32 value : {0, -1, INT32_MIN, INT32_MAX}) {
        ASSERT_TRUE(reg.WriteNumber("N", value));
        wxInt32 read = 1;
        EXPECT_TRUE(reg.ReadNumber("N", read));
        EXPECT_EQ(read, value);
    }
    EXPECT_FALSE(reg.SetValue("Big", static_cast<long>(INT32_MAX) + 1));
    EXPECT_FALSE(reg.HasValue("Big"));

    bool flag = false;
    ASSERT_TRUE(reg.WriteBool("Flag", true));
    long raw = 0;
    EXPECT_TRUE(reg.QueryValue("Flag", &raw));
    EXPECT_EQ(raw, 1);
    EXPECT_TRUE(reg.ReadBool("Flag", flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(reg.WriteBool("Flag", false));
    EXPECT_TRUE(reg.QueryValue("Flag", &raw));
    EXPECT_EQ(raw, 0);
    ASSERT_TRUE(reg.WriteNumber("Flag", -5));
    EXPECT_TRUE(reg.ReadBool("Flag", flag));
    EXPECT_TRUE(flag) << "any number but 0 reads as true";
}

TEST_F(KeyStore, ExpandableTextHasItsEnvironmentReferencesExpanded)
{
    wxSetEnv("LARKSPAN_TEST_MEDIA", "/srv/radio media");
    {
        LarkspanReg reg;  // creates the file; the hand edit below replaces it
    }
    WriteFile(StoreFile(), "DownloadFolder=expandable:${LARKSPAN_TEST_MEDIA}/Music\n"
                           "DatabaseFolder=text:$LARKSPAN_TEST_MEDIA/db\n");
    LarkspanReg reg;
    wxString value;
    EXPECT_TRUE(reg.ReadString("DownloadFolder", value));
    EXPECT_EQ(value, "/srv/radio media/Music");
    EXPECT_TRUE(reg.QueryValue("DownloadFolder", value, true));
    EXPECT_EQ(value, "${LARKSPAN_TEST_MEDIA}/Music");
    EXPECT_EQ(reg.GetValueType("DownloadFolder"), Tonnika::UserKeyStore::Type_Expand_String);
    EXPECT_TRUE(reg.ReadString("DatabaseFolder", value));
    EXPECT_EQ(value, "$LARKSPAN_TEST_MEDIA/db") << "plain text is never expanded";

    // Writing text back stores plain text.
    ASSERT_TRUE(reg.SetValue("DownloadFolder", "/srv/other"));
    EXPECT_EQ(reg.GetValueType("DownloadFolder"), Tonnika::UserKeyStore::Type_String);
}

// Files that are not what the store wrote: each keeps the well-formed lines (if any) and is
// replaced by a clean file, mode 0600, on the next write.
TEST_F(KeyStore, DamagedFilesReadAsWhatIsWellFormedAndAreReplacedOnSave)
{
    const std::string good = "CloudUrl=text:/Radio\n";
    static const char kJunk[] = "\x7f" "ELF\x02\x01\x01\0\0\xff\xfe\n\0CloudUrl\xff=text:/x\n";
    struct Case {
        const char* what;
        std::string content;
        bool keepsGood;
    } cases[] = {
        {"binary junk", std::string(kJunk, sizeof kJunk - 1), false},
        {"XML of another program", "<?xml version=\"1.0\"?>\n<settings><CloudUrl>/x</CloudUrl></settings>\n", false},
        {"truncated last line", good + "CloudProtocol=text:Drop", true},
        {"invalid UTF-8 line", good + "CloudProtocol=text:\xc3\x28\n", true},
        {"unknown kind and bad escapes", good + "A=binary:00ff\nB=text:bad \\q escape\nC=text:cut \\x4\n", true},
        {"numbers out of range", good + "N=number:99999999999\nM=number:12abc\n", true},
        {"raw control character", good + "CloudProtocol=text:a\x01" "b\n", true},
        {"no equals or no kind", good + "just words\nCloudProtocol=Dropbox\n", true},
        {"Windows line ends", "CloudUrl=text:/Radio\r\n", true},
        {"comments and blank lines", "# hand edited\n\n   \n; also a comment\n" + good, true},
        {"too large to be ours", good + std::string(2 << 20, 'x') + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveStore();
        WriteFile(StoreFile(), c.content);
        fs::permissions(StoreFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::others_read);
        {
            LarkspanReg reg;
            wxString url, protocol = "x";
            EXPECT_EQ(reg.ReadString("CloudUrl", url), c.keepsGood);
            EXPECT_EQ(url, c.keepsGood ? "/Radio" : "");
            EXPECT_FALSE(reg.ReadString("CloudProtocol", protocol));
            EXPECT_TRUE(protocol.empty());
            ASSERT_TRUE(reg.SetValue("CloudUsername", "operator"));
        }
        const std::string rewritten = ReadFile(StoreFile());
        const std::string expected = c.keepsGood ? "CloudUrl=text:/Radio\nCloudUsername=text:operator\n"
                                                 : "CloudUsername=text:operator\n";
        EXPECT_EQ(rewritten.substr(rewritten.find("\nCloud") + 1), expected);
        EXPECT_EQ(Mode(StoreFile()), 0600u);
    }
}

TEST_F(KeyStore, AStoreFileThatIsAFolderFailsQuietly)
{
    fs::create_directories(StoreFile());
    LarkspanReg reg;
    wxString value;
    EXPECT_FALSE(reg.ReadString("CloudUrl", value));
    EXPECT_FALSE(reg.SetValue("CloudUrl", "/Radio"));
    EXPECT_TRUE(fs::is_directory(StoreFile()));
}

TEST_F(KeyStore, AFifoInPlaceOfTheStoreFileReadsAsEmptyWithoutHanging)
{
    fs::create_directories(fs::path(StoreFile()).parent_path());
    ASSERT_EQ(::mkfifo(StoreFile().c_str(), 0600), 0);
    LarkspanReg reg;
    wxString value;
    EXPECT_FALSE(reg.ReadString("CloudUrl", value));
    EXPECT_TRUE(value.empty());
}

TEST_F(KeyStore, ControlCharactersInOneValueLeaveTheOthersIntact)
{
    LarkspanReg reg;
    ASSERT_TRUE(reg.SetValue("Before", "first"));
    ASSERT_TRUE(reg.SetValue("Nasty", "x\nAfter=text:forged\n\\\x1b[2J"));
    ASSERT_TRUE(reg.SetValue("After", "last"));
    wxString value;
    EXPECT_TRUE(reg.ReadString("Before", value));
    EXPECT_EQ(value, "first");
    EXPECT_TRUE(reg.ReadString("After", value));
    EXPECT_EQ(value, "last");
    EXPECT_TRUE(reg.ReadString("Nasty", value));
    EXPECT_EQ(value, "x\nAfter=text:forged\n\\\x1b[2J");

    // A lone surrogate cannot be stored; the write fails and nothing else changes.
    wxString lone;
    lone += wxUniChar(0xD800);
    EXPECT_FALSE(reg.SetValue("Lone", lone));
    EXPECT_FALSE(reg.HasValue("Lone"));
    EXPECT_TRUE(reg.ReadString("Before", value));
}

TEST_F(KeyStore, WritesReplaceTheFileWholeAndKeepOtherWritersValues)
{
    LarkspanReg first;
    LarkspanReg second;
    ASSERT_TRUE(first.SetValue("A", "1"));
    ASSERT_TRUE(second.SetValue("B", "2"));  // made before A was written, yet keeps it
    wxString value;
    EXPECT_TRUE(first.ReadString("B", value));
    EXPECT_TRUE(second.ReadString("A", value));
    EXPECT_TRUE(first.DeleteValue("A"));
    EXPECT_FALSE(first.HasValue("A"));
    EXPECT_FALSE(first.DeleteValue("A"));

    // Nothing but the store file is left in its folder: no temporary files.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(StoreFile()).parent_path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(KeyStore, LoggingIsOffWhileAStoreObjectExists)
{
    ASSERT_TRUE(wxLog::IsEnabled());
    {
        LarkspanReg reg;
        EXPECT_FALSE(wxLog::IsEnabled());
        {
            LarkspanReg nested;
            EXPECT_FALSE(wxLog::IsEnabled());
        }
        EXPECT_FALSE(wxLog::IsEnabled());
    }
    EXPECT_TRUE(wxLog::IsEnabled());
}

TEST_F(KeyStore, KeyPathsThatWouldLeaveTheConfigFolderNameNoFile)
{
    for (const char* path : {"SOFTWARE\\..\\escape", "SOFTWARE\\a/b", "SOFTWARE\\", ""}) {
        Tonnika::UserKeyStore store(Tonnika::KeyHive::CurrentUser, path);
        EXPECT_TRUE(store.GetStoreFile().empty()) << path;
        EXPECT_FALSE(store.Create());
        EXPECT_FALSE(store.SetValue("X", "y"));
    }
}

}  // namespace
