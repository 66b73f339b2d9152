// The help opener: finding the default browser the freedesktop way, starting it with the help
// page's file URL (anchor intact), and doing nothing when the page or a browser is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <wx/utils.h>

#include "app/default_browser.h"
#include "app/desktop_entry.h"
#include "app/help.h"
#include "app/help_launcher.h"
#include "support/files.h"
#include "support/stand_in_browser.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

using larkspan_test::WriteFile;

// A program folder with a help page, under a path with a space and a non-ASCII letter.
std::string ProgramFolderWithHelp()
{
    // Creates the help page with an element whose id is "sync", the anchor that the browser test
    // and the missing-browser test open.
    const std::string folder = larkspan_test::MakeTempDir("program") + "/Radio Sjöström";
    WriteFile(folder + "/help/index.html", "<html><body><h1 id=\"sync\">Sync</h1></body></html>");
    return folder;
}

// Paths are built as UTF-8 std::string, so they go through FromUTF8. That way the non-ASCII folder
// name reaches the opener as the same characters under any locale.
wxString Utf8(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

TEST(HelpOpener, StartsTheDefaultBrowserWithTheFileUrlAndTheAnchor)
{
    larkspan_test::StandInBrowser browser("stand-in browser");  // a space in the browser's path
    const std::string folder = ProgramFolderWithHelp();
    const std::string url = FileUrlFromPath(Utf8(folder + "/help/index.html")).utf8_string();
    // The space in the folder name must reach the browser percent-escaped. A raw space would split
    // or spoil the single URL argument.
    EXPECT_EQ(url.find(' '), std::string::npos);

    // One start is expected per anchor. The anchor is appended to the escaped URL unchanged, so
    // "#sync" gives exactly url + "#sync", and "" gives the bare URL.
    for (const char* anchor : {"", "#settings", "#sync"}) {
        ShowHelpFrom(Utf8(folder), anchor);
        const auto args = browser.WaitForStart();
        ASSERT_TRUE(args.has_value()) << "no browser started for anchor '" << anchor << "'";
        EXPECT_EQ(*args, std::vector<std::string>{url + anchor});
    }
}

TEST(HelpOpener, HelpBesideTheProgramIsOpenedByShowHelp)
{
    // The build puts the help folder beside the test programs as beside the program.
    larkspan_test::StandInBrowser browser;
    // ShowHelp takes the program's own folder, so this exercises the real path lookup rather than
    // an injected folder.
    ShowHelp("#settings");
    const auto args = browser.WaitForStart();
    ASSERT_TRUE(args.has_value());
    ASSERT_EQ(args->size(), 1u);
    EXPECT_TRUE(Utf8(args->at(0)).EndsWith("/help/index.html#settings")) << args->at(0);
    EXPECT_TRUE(fs::exists(fs::path(args->at(0).substr(7, args->at(0).size() - 7 - 9))));
}

TEST(HelpPages, InstalledBesideTheProgramWithTheSectionsTheDialogsOpen)
{
    // Reads the installed page itself. The ids checked below are the anchors that the dialogs pass
    // to ShowHelp.
    std::ifstream in(larkspan_test::RuntimeDir() + "/help/index.html");
    ASSERT_TRUE(in.good());
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(page.find("id=\"sync\""), std::string::npos);
    EXPECT_NE(page.find("id=\"settings\""), std::string::npos);
}

TEST(HelpOpener, DoesNothingWithoutTheHelpFolderOrWithoutABrowser)
{
    {
        larkspan_test::StandInBrowser browser;
        // A fresh temporary folder has no help/index.html, so no browser may be started even
        // though one is registered.
        ShowHelpFrom(Utf8(larkspan_test::MakeTempDir("no-help")), "#sync");
        EXPECT_TRUE(browser.NotStarted());
    }
    // No browser registered anywhere the lookup searches.
    wxString dataDirs;
    // XDG_DATA_DIRS is saved, along with whether it was set at all. That lets it be restored
    // exactly below, including unsetting it, so later tests see the original environment.
    const bool hadDataDirs = wxGetEnv("XDG_DATA_DIRS", &dataDirs);
    // Points the data search at an empty folder, where no entry and no mimeinfo.cache can be
    // found.
    wxSetEnv("XDG_DATA_DIRS", Utf8(larkspan_test::MakeTempDir("empty-data")));
    EXPECT_TRUE(FindDefaultBrowserEntry().empty());
    // Here the page exists but no browser does. This is the other way ShowHelpFrom must give up
    // quietly.
    ShowHelpFrom(Utf8(ProgramFolderWithHelp()), "");  // must neither crash nor show anything
    if (hadDataDirs)
        wxSetEnv("XDG_DATA_DIRS", dataDirs);
    else
        wxUnsetEnv("XDG_DATA_DIRS");
}

TEST(HelpOpener, FileUrlsEscapeWhatAUrlCannotCarry)
{
    EXPECT_EQ(FileUrlFromPath("/opt/larkspan/help/index.html"), "file:///opt/larkspan/help/index.html");
    // The space, '#', '?' and '%' each become %XX. Otherwise they would end the path or start a
    // fragment, a query or an escape of their own.
    EXPECT_EQ(FileUrlFromPath("/Program Files/a#b?c%d/index.html"),
              "file:///Program%20Files/a%23b%3Fc%25d/index.html");
    // A non-ASCII letter is escaped as its UTF-8 bytes, one %XX per byte: two bytes here for one
    // letter.
    EXPECT_EQ(FileUrlFromPath(wxString::FromUTF8("/home/jürgen/help")), "file:///home/j%C3%BCrgen/help");
}

TEST(DesktopEntry, ExecValuesBecomeArgumentVectors)
{
    // Every row expands against this one URL. It shows where %u, %U and %f put it, and that an
    // Exec value without a field code gets it appended last.
    const wxString url = "file:///opt/help/index.html#sync";
    struct Case {
        const char* exec;
        std::vector<wxString> expected;
    } cases[] = {
        {"firefox %u", {"firefox", url}},
        {"\"/opt/My Browser/browser\" --new-window %U", {"/opt/My Browser/browser", "--new-window", url}},
        {"browser", {"browser", url}},  // no field code: the URL goes last
        {"browser --title=%c %f", {"browser", "--title=Web", url}},
        {"browser %i %u", {"browser", "--icon", "web-browser", url}},
        {"browser 100%% %u", {"browser", "100%", url}},
        {"browser %d %u", {"browser", url}},  // deprecated codes vanish
        {"\"/opt/a \\\"quoted\\\" name/b\" %u", {"/opt/a \"quoted\" name/b", url}},
        {"\"/opt/unterminated %u", {}},
    };
    // The last two arguments are the entry's name and its icon. %c expands to the name, and %i
    // expands to "--icon" followed by the icon. An unterminated quote makes the whole value
    // unusable, so the expected vector is empty.
    for (const Case& c : cases)
        EXPECT_EQ(ExpandExecValue(c.exec, url, "Web", "web-browser", "/x.desktop"), c.expected) << c.exec;
}

TEST(DesktopEntry, UnusableEntriesGiveNoCommand)
{
    const std::string folder = larkspan_test::MakeTempDir("entries");
    const std::string entries[] = {
        "[Desktop Entry]\nType=Application\nHidden=true\nExec=/bin/true %u\n",
        "[Desktop Entry]\nType=Link\nURL=https://example.com\nExec=/bin/true %u\n",
        "[Desktop Entry]\nType=Application\nTryExec=/nonexistent/browser\nExec=/bin/true %u\n",
        "[Desktop Entry]\nType=Application\nExec=/nonexistent/browser %u\n",
        "[Other Group]\nType=Application\nExec=/bin/true %u\n",
        "\x7f\x45LF\x01\x02 binary junk",
    };
    int n = 0;
    // Each content gets its own numbered file, so one bad entry cannot mask another. The entries
    // cover: hidden, not an application, a TryExec that is missing, an Exec program that is
    // missing, the wrong group, and a file that is no desktop entry at all.
    for (const std::string& content : entries) {
        const std::string path = folder + "/entry" + std::to_string(n++) + ".desktop";
        WriteFile(path, content);
        EXPECT_TRUE(DesktopEntryCommand(Utf8(path), "file:///x").empty()) << content;
    }
    const std::string good = folder + "/good.desktop";
    WriteFile(good, "[Desktop Entry]\nName=Good\nType=Application\nExec=true %u\n");
    const std::vector<wxString> command = DesktopEntryCommand(Utf8(good), "file:///x");
    ASSERT_EQ(command.size(), 2u);
    // The entry names "true" without a folder. The command is expected to carry the full path
    // found through PATH, so the first argument ends in "/true".
    EXPECT_TRUE(command[0].EndsWith("/true")) << command[0];  // resolved through PATH
}

// Points all four XDG base folders, and the desktop name, at one temporary tree. Each lookup then
// sees only the files a test writes there, and TearDown restores every variable it changed.
class DefaultBrowserLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = larkspan_test::MakeTempDir("xdg");
        Save("XDG_CONFIG_HOME", m_root + "/config");
        Save("XDG_CONFIG_DIRS", m_root + "/config-dirs");
        Save("XDG_DATA_HOME", m_root + "/data");
        Save("XDG_DATA_DIRS", m_root + "/data-dirs");
        // The first desktop name, lowercased, selects the desktop-specific "test-mimeapps.list"
        // that the precedence test writes last.
        Save("XDG_CURRENT_DESKTOP", "Test:GNOME");
        for (const char* id : {"one.desktop", "two.desktop", "three.desktop", "html-editor.desktop"})
            WriteFile(m_root + "/data-dirs/applications/" + id, "[Desktop Entry]\nType=Application\nExec=true\n");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value.second)
                wxSetEnv(name, value.first);
            else
                wxUnsetEnv(name);
        }
    }
    // Records the old value and whether it existed before overwriting it. TearDown can then tell
    // "was empty" from "was unset".
    void Save(const char* name, const std::string& value)
    {
        wxString old;
        const bool had = wxGetEnv(name, &old);
        m_saved[name] = {old, had};
        wxSetEnv(name, Utf8(value));
    }
    std::string Found() const
    {
        const std::string path = FindDefaultBrowserEntry().utf8_string();
        // Reduces the found path to its file name so the tests compare ids, not temporary folders.
        // No entry gives "".
        return path.empty() ? "" : fs::path(path).filename().string();
    }
    std::string m_root;
    std::map<std::string, std::pair<wxString, bool>> m_saved;
};

TEST_F(DefaultBrowserLookup, FollowsThePrecedenceOfTheMimeAppsLists)
{
    // With no mimeapps.list and no mimeinfo.cache, even installed entries are not chosen.
    EXPECT_EQ(Found(), "");
    WriteFile(m_root + "/data-dirs/applications/mimeinfo.cache",
              "[MIME Cache]\nx-scheme-handler/http=missing.desktop;three.desktop;\n");
    EXPECT_EQ(Found(), "three.desktop") << "the installed handlers serve without a default";
    WriteFile(m_root + "/config-dirs/mimeapps.list",
              "[Default Applications]\ntext/html=html-editor.desktop\nx-scheme-handler/http=two.desktop\n");
    // This system list names both an HTML editor and a web-link handler. The http scheme handler
    // must win.
    EXPECT_EQ(Found(), "two.desktop") << "a default beats the installed handlers; web links beat HTML";
    WriteFile(m_root + "/config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=missing.desktop;one.desktop\n");
    EXPECT_EQ(Found(), "one.desktop") << "the user's list beats the system's; uninstalled ids are passed over";
    // Each step adds a file with higher precedence, so the answer changes every time. Walking
    // through it: cache gives three, then the system default gives two, then the user default
    // gives one (skipping the missing id), then the desktop-specific list gives three again.
    WriteFile(m_root + "/config/test-mimeapps.list", "[Default Applications]\nx-scheme-handler/http=three.desktop\n");
    EXPECT_EQ(Found(), "three.desktop") << "the current desktop's list comes first";
}

TEST_F(DefaultBrowserLookup, FindsEntriesInVendorSubfolders)
{
    WriteFile(m_root + "/data/applications/vendor/web.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    // The id "vendor-web.desktop" stands for applications/vendor/web.desktop. Under desktop file
    // ids, a subfolder joins the file name with a dash.
    WriteFile(m_root + "/config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=vendor-web.desktop\n");
    EXPECT_EQ(Found(), "web.desktop");
}

}  // namespace
