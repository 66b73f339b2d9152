// The program's start-up and its main window, under a German locale (decimal comma), as the
// operator sees them: title, icon, layout, menus and the handlers they fire, the about box.
#include <gtest/gtest.h>

#include <sstream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include "app/about_box.h"
#include "app/larkspan.h"
#include "app/program_version.h"
#include "app/startup.h"
#include "resources/version.h"
#include "settings/cloud_settings.h"
#include "support/dialog_testing.h"
#include "support/stand_in_browser.h"
#include "support/test_env.h"

namespace {

// Built with a point, as the title shows it. The about-box test replaces the point with a comma to
// get the German form.
const wxString kVersion = wxString::Format("%d.%d", LARKSPAN_VERSION_MAJOR, LARKSPAN_VERSION_MINOR);

// A missing item is reported as a test failure, but wxNOT_FOUND is still returned. The caller then
// fires an event no handler knows.
int MenuItemId(wxFrame* frame, const wxString& menu, const wxString& item)
{
    const int id = frame->GetMenuBar()->FindMenuItem(menu, item);
    EXPECT_NE(id, wxNOT_FOUND) << menu << " > " << item;
    return id;
}

// Sends the menu command straight into the frame's event handling, as if the item had been chosen,
// without opening a menu.
void FireMenu(wxFrame* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

// Processing on the button itself lets the event travel up to the frame's handler, as a real click
// would.
void ClickButton(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

template <typename T>
T* Child(wxWindow* parent, const wxString& name)
{
    // The cast gives null both for a missing child and for one of another type, so either case
    // fails the expectation.
    T* child = dynamic_cast<T*>(parent->FindWindow(name));
    EXPECT_TRUE(child != nullptr) << "no child named " << name;
    return child;
}

// The main window as start-up leaves it, closed again at the end of each test.
class StartedProgram : public ::testing::Test {
protected:
    // Each test gets a freshly started program: locale, settings and the shown main window.
    void SetUp() override { m_window = StartLarkspan(*wxTheApp); }
    void TearDown() override
    {
        // A top-level window's Destroy only schedules deletion. Yielding lets pending events run
        // before the next test starts a new window.
        m_window->Destroy();
        wxTheApp->Yield(true);
    }
    Larkspan* m_window = nullptr;
};

TEST_F(StartedProgram, TitleCarriesTheVersionWithAPointUnderAGermanLocale)
{
    // The locale start-up installed writes numbers with a comma, so the title's point is no
    // accident of the environment.
    ASSERT_EQ(FormatProgramVersion(1.2f, std::locale()), "1,2") << "the test runs under LANG=de_DE.UTF-8";

    EXPECT_EQ(m_window->GetTitle().utf8_string(), ("Vorn Tonnika Larkspan v" + kVersion).utf8_string());
    EXPECT_EQ(MainWindowTitle(1.2f), "Vorn Tonnika Larkspan v1.2");
    // A whole-number version still shows one decimal place, ".0".
    EXPECT_EQ(MainWindowTitle(1.0f), "Vorn Tonnika Larkspan v1.0");
}

TEST_F(StartedProgram, WindowIsShownOnTopWithItsIconAndTheSettingsLoaded)
{
    EXPECT_TRUE(m_window->IsShown());
    EXPECT_EQ(wxTheApp->GetTopWindow(), m_window);
    const wxIcon icon = m_window->GetIcon();
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 32);
    EXPECT_EQ(icon.GetHeight(), 32);
    // Set by start-up once the stored cloud settings are read. It shows loading happens before the
    // window appears.
    EXPECT_TRUE(s_cloudSettingsLoaded);
    EXPECT_EQ(wxTheApp->GetAppName(), "Vorn Tonnika Larkspan");
    EXPECT_EQ(wxTheApp->GetVendorName(), "Quillbrook");
}

TEST_F(StartedProgram, PerUserDataFolderNamesVendorAndApplication)
{
    const wxString dataDir = wxStandardPaths::Get().GetUserDataDir();
    // The per-user folder is derived from the vendor and application names set at start-up, so
    // both must appear as nested folder names.
    EXPECT_TRUE(dataDir.EndsWith("Quillbrook/Vorn Tonnika Larkspan")) << dataDir;
    EXPECT_TRUE(dataDir.StartsWith(wxString::FromUTF8(larkspan_test::TestHome().c_str()))) << dataDir;
}

TEST_F(StartedProgram, ControlsAndMenusAreLaidOutAsTheOperatorExpects)
{
    auto* prompt = Child<wxStaticText>(m_window, "staticText");
    auto* sync = Child<wxButton>(m_window, "button");
    auto* previous = Child<wxCheckBox>(m_window, "check");
    ASSERT_TRUE(prompt && sync && previous);
    wxString prompted = prompt->GetLabel();
    // Replace returns how many line breaks it swapped for spaces. More than zero proves the label
    // was wrapped, and the swapped text is then compared as one sentence.
    EXPECT_GT(prompted.Replace("\n", " "), 0) << "wrapped onto more than one line";
    EXPECT_EQ(prompted, "Press the Sync button below to check for and download media updates");
    EXPECT_LE(prompt->GetSize().GetWidth(), 300) << "the prompt wraps at 300 pixels";
    // A wrapped prompt spans more than one text line, so its height is expected above half the
    // button's height.
    EXPECT_GT(prompt->GetSize().GetHeight(), sync->GetSize().GetHeight() / 2);
    EXPECT_EQ(sync->GetLabel(), "Sync");
    EXPECT_EQ(previous->GetLabel(), "Show previously downloaded packages");
    EXPECT_FALSE(previous->GetValue()) << "unchecked at every start";

    // Prompt, button and check box stand one below the other.
    EXPECT_LT(prompt->GetPosition().y, sync->GetPosition().y);
    EXPECT_LT(sync->GetPosition().y, previous->GetPosition().y);

    wxMenuBar* bar = m_window->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabelText(0), "Settings");
    EXPECT_EQ(bar->GetMenuLabelText(1), "Help");
    const wxMenuItemList& help = bar->GetMenu(1)->GetMenuItems();
    std::vector<std::string> labels;
    // Separators are recorded as "-" so the expected list also checks where they fall among the
    // items.
    for (const wxMenuItem* item : help)
        labels.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().utf8_string());
    EXPECT_EQ(labels, (std::vector<std::string>{"Help Topics", "-", "Homepage for Vorn Tonnika", "Development News",
                                                "-", "About"}));
    EXPECT_NE(MenuItemId(m_window, "Settings", "Cloud"), wxNOT_FOUND);
}

TEST_F(StartedProgram, WindowCannotBeMadeSmallerThanItsContent)
{
    const wxSize minimum = m_window->GetMinSize();
    EXPECT_GT(minimum.GetWidth(), 0);
    EXPECT_GT(minimum.GetHeight(), 0);
    EXPECT_EQ(m_window->GetSize(), minimum) << "starts at its fitted size";
    // Asks for a size far below the content. The minimum size must win, so both dimensions are
    // checked against it afterwards.
    m_window->SetSize(wxSize(40, 30));
    wxTheApp->Yield(true);
    EXPECT_GE(m_window->GetSize().GetWidth(), minimum.GetWidth());
    EXPECT_GE(m_window->GetSize().GetHeight(), minimum.GetHeight());
}

// The generic about box, checked as it is about to be shown; answered with OK.
class ExpectAboutBox : public wxModalExpectation {
public:
    // Called by wxTEST_DIALOG with the dialog instead of showing it. The returned wxID_OK is taken
    // as the modal result.
    int Invoke(wxDialog* dlg) const override
    {
        EXPECT_TRUE(dynamic_cast<wxGenericAboutDialog*>(dlg) != nullptr);
        // The box must be parented to the main window, which is the app's top window while the
        // test runs.
        EXPECT_EQ(dlg->GetParent(), wxTheApp->GetTopWindow());
        std::vector<std::string> texts;
        CollectTexts(dlg, texts);
        // A text counts as shown when it appears inside any collected label or link URL, not only
        // as a whole label.
        const auto shows = [&texts](const std::string& text) {
            for (const std::string& t : texts)
                if (t.find(text) != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(shows("Vorn Tonnika Larkspan"));
        EXPECT_TRUE(shows("SVN: 2089"));
        EXPECT_TRUE(shows("Quillbrook"));
        EXPECT_TRUE(shows("https://www.example.com/larkspan"));
        return wxID_OK;
    }

protected:
    // Names the expectation in wxWidgets' messages when the dialog does not appear.
    wxString GetDefaultDescription() const override { return "the about box"; }

private:
    // Walks the whole window tree depth first. For each window it records the label, and for
    // hyperlink controls also the target URL, since the URL may differ from the link text.
    static void CollectTexts(wxWindow* window, std::vector<std::string>& texts)
    {
        texts.push_back(window->GetLabel().utf8_string());
        if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(window))
            texts.push_back(link->GetURL().utf8_string());
        for (wxWindow* child : window->GetChildren())
            CollectTexts(child, texts);
    }
};

TEST_F(StartedProgram, AboutMenuShowsTheAboutBoxOverTheMainWindow)
{
    // Fails if firing the menu item shows no dialog, or a dialog this expectation rejects.
    wxTEST_DIALOG(FireMenu(m_window, MenuItemId(m_window, "Help", "About")), ExpectAboutBox());
}

TEST_F(StartedProgram, AboutBoxContentWritesTheVersionThroughTheUserLocale)
{
    const wxAboutDialogInfo info = MakeAboutInfo();
    wxString germanVersion = kVersion;
    // The version in the about box goes through the user locale, so under German it shows a
    // decimal comma.
    germanVersion.Replace(".", ",");
    EXPECT_EQ(info.GetName(), "Vorn Tonnika Larkspan");
    EXPECT_EQ(info.GetVersion(), "v" + germanVersion);
    EXPECT_EQ(info.GetDescription(), "SVN: 2089");
    EXPECT_TRUE(info.GetCopyright().Contains("Quillbrook")) << info.GetCopyright();
    EXPECT_TRUE(info.GetLicence().Contains("wxWidgets") && info.GetLicence().Contains("libcurl") &&
                info.GetLicence().Contains("Boost"))
        << info.GetLicence();
    EXPECT_EQ(info.GetWebSiteURL(), "https://www.example.com/larkspan");
    EXPECT_EQ(info.GetWebSiteDescription(), "https://www.example.com/larkspan");
    ASSERT_TRUE(info.GetIcon().IsOk());
    EXPECT_EQ(info.GetIcon().GetWidth(), 64);
    EXPECT_EQ(info.GetIcon().GetHeight(), 64);
}

TEST_F(StartedProgram, HelpTopicsOpensTheHelpPageWithoutAnAnchor)
{
    larkspan_test::StandInBrowser browser;
    FireMenu(m_window, MenuItemId(m_window, "Help", "Help Topics"));
    const auto args = browser.WaitForStart();
    ASSERT_TRUE(args.has_value()) << "the browser was not started";
    ASSERT_EQ(args->size(), 1u);
    EXPECT_EQ(args->at(0).rfind("file:///", 0), 0u) << args->at(0);
    EXPECT_TRUE(wxString::FromUTF8(args->at(0)).EndsWith("/help/index.html")) << args->at(0);
}

TEST_F(StartedProgram, WebLinksGoToTheDefaultBrowser)
{
    larkspan_test::StandInBrowser browser;
    FireMenu(m_window, MenuItemId(m_window, "Help", "Homepage for Vorn Tonnika"));
    // Each menu item should start the browser once, with just its web address as the argument.
    auto args = browser.WaitForStart();
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, std::vector<std::string>{"https://www.example.com/larkspan"});

    FireMenu(m_window, MenuItemId(m_window, "Help", "Development News"));
    args = browser.WaitForStart();
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, std::vector<std::string>{"https://www.example.com/larkspan/news"});
}

TEST_F(StartedProgram, SettingsMenuOpensTheCloudSettingsDialogModally)
{
    wxTEST_DIALOG(FireMenu(m_window, MenuItemId(m_window, "Settings", "Cloud")),
                  larkspan_test::ExpectModalTitled("Cloud Settings", wxID_CANCEL));
}

// Each control reaches its own handler: a main window that records the handlers fired.
class RecordingFrame : public wxLarkspanFrame {
public:
    // Builds the layout class directly, without start-up. Only the overridden handlers decide what
    // gets recorded.
    RecordingFrame() : wxLarkspanFrame(nullptr) {}
    std::vector<std::string> fired;
    wxButton* SyncButton() { return m_syncButton; }
    wxCheckBox* PreviousCheck() { return m_showPreviousCheck; }

protected:
    void OnSettings(wxCommandEvent&) override { fired.push_back("Settings"); }
    void OnHelpTopics(wxCommandEvent&) override { fired.push_back("HelpTopics"); }
    void OnHomepage(wxCommandEvent&) override { fired.push_back("Homepage"); }
    void OnDevelopmentNews(wxCommandEvent&) override { fired.push_back("DevelopmentNews"); }
    void OnAbout(wxCommandEvent&) override { fired.push_back("About"); }
    void OnSync(wxCommandEvent&) override
    {
        // Records the check box state at the moment of the click. This shows the handler reads the
        // box rather than a copy made at construction.
        fired.push_back(m_showPreviousCheck->GetValue() ? "Sync+previous" : "Sync");
    }
};

TEST(MainWindowLayout, EachMenuItemAndTheSyncButtonFireTheirOwnHandler)
{
    auto* frame = new RecordingFrame;
    FireMenu(frame, MenuItemId(frame, "Settings", "Cloud"));
    FireMenu(frame, MenuItemId(frame, "Help", "Help Topics"));
    FireMenu(frame, MenuItemId(frame, "Help", "Homepage for Vorn Tonnika"));
    FireMenu(frame, MenuItemId(frame, "Help", "Development News"));
    FireMenu(frame, MenuItemId(frame, "Help", "About"));
    ClickButton(frame->SyncButton());
    // Setting the value programmatically sends no click event, so the only effect is on the second
    // Sync press.
    frame->PreviousCheck()->SetValue(true);
    ClickButton(frame->SyncButton());
    EXPECT_EQ(frame->fired, (std::vector<std::string>{"Settings", "HelpTopics", "Homepage", "DevelopmentNews",
                                                      "About", "Sync", "Sync+previous"}));
    frame->Destroy();
}

TEST(MainWindowLayout, LayoutClassAloneLetsEveryCommandTravelOn)
{
    // Without overrides the handlers skip the event, so the frame reports it unhandled.
    auto* frame = new wxLarkspanFrame(nullptr);
    wxCommandEvent event(wxEVT_MENU, MenuItemId(frame, "Help", "About"));
    event.SetEventObject(frame);
    // False means no handler in the frame's chain claimed the command.
    EXPECT_FALSE(frame->ProcessWindowEvent(event));
    frame->Destroy();
}

TEST(ProgramVersion, LeadingDecimalNumberOfTheBuildVersion)
{
    struct Case {
        const char* text;
        float expected;
    } cases[] = {{"1.2.0.0", 1.2f}, {"1.2.0", 1.2f}, {"3", 3.0f}, {"10.25.1", 10.25f}, {"", 1.0f}, {"abc", 1.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ParseProgramVersion(c.text), c.expected) << c.text;
    EXPECT_FLOAT_EQ(GetProgramVersion(), ParseProgramVersion(LARKSPAN_VERSION_STRING));
    // The classic locale writes a point and keeps one decimal place even for whole numbers.
    EXPECT_EQ(FormatProgramVersion(1.2f, std::locale::classic()), "1.2");
    EXPECT_EQ(FormatProgramVersion(1.0f, std::locale::classic()), "1.0");
}

}  // namespace
