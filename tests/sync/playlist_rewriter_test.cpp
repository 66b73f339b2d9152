/*
 * Checks the playlist rewriter and the Windows path helpers against exact expected bytes and
 * values. Each playlist case is fed through an in-memory wx stream, and its output is compared
 * byte for byte. The rewrite test covers byte-order marks, line ends, directive lines and path
 * entries. The file test checks the report on a failed write and the silence on a failed create.
 * The path tests check file-name extraction and whether a split name leaves its folder.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/mstream.h>

#include "sync/playlist_rewriter.h"
#include "sync/windows_path.h"

namespace {

// Runs one rewrite and returns whatever was written. A false return fails the test and shows the
// parse error, but the output is still returned so the byte comparison also reports.
std::string Rewrite(const std::string& input)
{
    // The explicit size keeps embedded NUL bytes, which the UTF-16 and UTF-32 inputs need.
    wxMemoryInputStream in(input.data(), input.size());
    std::ostringstream out;
    wxString parseError;
    EXPECT_TRUE(RewritePlaylistText(in, out, parseError)) << parseError;
    return out.str();
}

// `what` labels the case in the failure message, since one loop checks every case.
struct PlaylistCase {
    const char* what;
    std::string input;
    std::string expected;
};

TEST(RewritePlaylistText, GivesTheExactBytesOfEachCase)
{
    // The UTF-16 and UTF-32 inputs are built with an explicit length because they contain NUL
    // bytes that would end a C string early. The expectations require CR LF after every kept line
    // and no empty lines. A byte that is not valid UTF-8 is read as ISO 8859-1 and written as
    // UTF-8. Lines starting with "#EXTM3U" or "#EXTINF", matched case-sensitively as plain
    // prefixes, pass unchanged. Every other line is cut to its file name, so "#EXTGRP:Rock" gives
    // "Rock".
    const PlaylistCase cases[] = {
        {"worked example",
         "#EXTM3U\n#EXTINF:215,Artist - Title\nC:\\Producer\\Music\\Artist - Title.mp3\n\n../Jingles/Top of hour.wav\n",
         "#EXTM3U\r\n#EXTINF:215,Artist - Title\r\nArtist - Title.mp3\r\nTop of hour.wav\r\n"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF#EXTM3U\nx/a.mp3", "#EXTM3U\r\na.mp3\r\n"},
        {"UTF-16 LE byte-order mark", std::string("\xFF\xFE#\0E\0X\0T\0M\0003\0U\0\n\0a\0/\0\xE9\0.\0m\0p\0003\0", 32),
         "#EXTM3U\r\n\xC3\xA9.mp3\r\n"},
        {"UTF-16 BE byte-order mark", std::string("\xFE\xFF\0#\0E\0X\0T\0M\0003\0U\0\r\0b", 20), "#EXTM3U\r\nb\r\n"},
        {"UTF-32 LE byte-order mark", std::string("\xFF\xFE\0\0#\0\0\0\n\0\0\0x\0\0\0\\\0\0\0y\0\0\0", 24),
         "#\r\ny\r\n"},
        {"UTF-32 BE byte-order mark", std::string("\0\0\xFE\xFF\0\0\0a\0\0\0:\0\0\0b", 16), "b\r\n"},
        {"UTF-8 without a mark", "#EXTINF:1,Caf\xC3\xA9\nd/Caf\xC3\xA9.mp3\n", "#EXTINF:1,Caf\xC3\xA9\r\nCaf\xC3\xA9.mp3\r\n"},
        {"ISO 8859-1 fallback", "#EXTINF:1,Caf\xE9\nd/Caf\xE9.mp3\n", "#EXTINF:1,Caf\xC3\xA9\r\nCaf\xC3\xA9.mp3\r\n"},
        {"CR-only line ends", "#EXTM3U\ra/b.mp3\rc\\d.mp3\r", "#EXTM3U\r\nb.mp3\r\nd.mp3\r\n"},
        {"CR LF line ends", "#EXTM3U\r\na/b.mp3\r\n\r\nc.mp3\r\n", "#EXTM3U\r\nb.mp3\r\nc.mp3\r\n"},
        {"no final line end", "a/b.mp3", "b.mp3\r\n"},
        {"empty entry", "", ""},
        {"only empty lines", "\n\n\r\n", ""},
        {"spaces-only line", "   \n", "   \r\n"},
        {"other directives and letter case", "#EXTGRP:Rock\n#extinf:215,Artist - Title\n# plain comment\n",
         "Rock\r\n215,Artist - Title\r\n# plain comment\r\n"},
        {"directive is a plain prefix test", "#EXTINFO/x\\y\n#EXTM3Uz:/q\n", "#EXTINFO/x\\y\r\n#EXTM3Uz:/q\r\n"},
        {"URL", "http://media.example.com/path/song.mp3?x=1\n", "song.mp3?x=1\r\n"},
        {"trailing separators", "Music\\\nMusic/\n", ".\r\n.\r\n"},
        {"drive-colon names", "C:song.mp3\nC:\\\nC:\nsong:\n\\\n", "song.mp3\r\n\\\r\nC:\r\nsong:\r\n\\\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rewrite(c.input), c.expected) << c.what;
}

// "/dev/full" opens but fails every write, so exactly one write error is expected. A path in a
// missing folder cannot be created, and there the call returns false without reporting anything.
TEST(RewritePlaylist, ReportsAFailedWriteAndSaysNothingWhenTheFileCannotBeCreated)
{
    const std::string playlist = "#EXTM3U\nMusic\\song.mp3\n";
    std::vector<wxString> messages;
    const ErrorSink collect = [&](const wxString& message) { messages.push_back(message); };

    wxMemoryInputStream full(playlist.data(), playlist.size());
    EXPECT_FALSE(RewritePlaylist(full, "/dev/full", collect));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error occurred writing playlist file");

    messages.clear();
    wxMemoryInputStream missing(playlist.data(), playlist.size());
    EXPECT_FALSE(RewritePlaylist(missing, "/nonexistent-folder/playlist.m3u8", collect));
    EXPECT_TRUE(messages.empty());
}

// Both separators and a "C:" drive prefix are stripped, and a trailing separator gives ".". A bare
// root or a bare drive stays as it is. For example, "//server/" keeps only its final "/", and
// "a:b:c" gives "c".
TEST(WindowsFileName, FollowsTheWindowsPathRules)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a\\b\\c.wav", "c.wav"}, {"a/b/c.wav", "c.wav"}, {"c.wav", "c.wav"}, {"C:c.wav", "c.wav"},
        {"C:\\", "\\"}, {"/", "/"}, {"//", "//"}, {"//server/", "/"}, {"a/", "."}, {"a//", "."},
        {"x:", "x:"}, {"", ""}, {"a:b:c", "c"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(WindowsPath::FileName(in), out) << in;
}

// A name escapes its folder when any part is "..". It also escapes when it is rooted, carries a
// drive prefix, or ends in "." or a separator, as "a/" does. Inner "." parts, as in "./a/./b.wav",
// are allowed.
TEST(WindowsSplitName, RefusesNamesThatLeaveTheFolder)
{
    const std::pair<const char*, bool> cases[] = {
        {"Folder/Sub/track.wav", false}, {"Folder\\Sub\\track.wav", false}, {"./a/./b.wav", false},
        {"../x.wav", true}, {"a/../../x.wav", true}, {"a\\..\\x.wav", true}, {"\\x.wav", true},
        {"C:\\x.wav", true}, {"C:x.wav", true}, {"a/..", true}, {"a/.", true}, {"a/", true},
    };
    for (const auto& [name, escapes] : cases)
        EXPECT_EQ(WindowsPath::EscapesFolder(WindowsPath::SplitName(name)), escapes) << name;
    // Mixed separators in one name still split into two folders and a leaf.
    const auto split = WindowsPath::SplitName("Folder\\Sub/track.wav");
    ASSERT_EQ(split.folders.size(), 2u);
    EXPECT_EQ(split.folders[0], "Folder");
    EXPECT_EQ(split.folders[1], "Sub");
    EXPECT_EQ(split.leaf, "track.wav");
}

}  // namespace
