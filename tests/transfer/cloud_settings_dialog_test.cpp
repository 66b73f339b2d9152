// The cloud settings dialog as an operator uses it, answered through wxTEST_DIALOG: the
// protocol list from the plug-ins, the stored values shown, OK storing what is shown (in memory,
// in the key store and the password in the Secret Service), Cancel changing nothing.
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "settings/cloud_settings_dialog.h"
#include "support/dialog_testing.h"
#include "support/stand_in_browser.h"
#include "support/test_env.h"
#include "transfer_fixture.h"

namespace {

// The dialog's controls as the operator finds them on screen.
class SettingsOperator {
public:
    // Takes the last combo box found and every text control in child order; Url, Username and
    // Password rely on that order being URL, user name, password.
    explicit SettingsOperator(CloudSettings& dialog) : m_dialog(dialog)
    {
        for (wxWindow* child : dialog.GetChildren()) {
            if (auto* combo = wxDynamicCast(child, wxComboBox))
                m_combo = combo;
            else if (auto* text = wxDynamicCast(child, wxTextCtrl))
                m_fields.push_back(text);
        }
    }

    CloudSettings& Dialog() { return m_dialog; }
    // Dereferences the combo box found in the constructor; a dialog without one would make this a
    // null dereference.
    wxComboBox& Protocol() { return *m_combo; }
    wxTextCtrl& Url() { return *m_fields.at(0); }
    wxTextCtrl& Username() { return *m_fields.at(1); }
    wxTextCtrl& Password() { return *m_fields.at(2); }
    size_t FieldCount() const { return m_fields.size(); }

    std::vector<std::string> Protocols() const
    {
        std::vector<std::string> names;
        for (const wxString& name : m_combo->GetStrings())
            names.push_back(name.utf8_string());
        return names;
    }
    std::string SelectedProtocol() const
    {
        const int selection = m_combo->GetSelection();
        // "(none)" stands for no selection, which is what an empty protocol list leaves.
        return selection == wxNOT_FOUND ? "(none)" : m_combo->GetString(selection).utf8_string();
    }

    void Type(wxTextCtrl& field, const wxString& text) { field.SetValue(text); }
    // Clicks a button; the id pressed is what ShowModal returns.
    int Press(wxWindowID id)
    {
        wxWindow* button = m_dialog.FindWindow(id);
        EXPECT_NE(button, nullptr);
        // Returning wxID_NONE lets the test carry on and fail on the expectation above instead of
        // crashing.
        if (!button)
            return wxID_NONE;
        // The click goes straight to the button's handler chain, so the dialog's own button
        // handling runs, as it would for a real click.
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
        return id;
    }

private:
    CloudSettings& m_dialog;
    wxComboBox* m_combo = nullptr;
    std::vector<wxTextCtrl*> m_fields;
};

}  // namespace

// Lets wxTEST_DIALOG answer a CloudSettings dialog by running the test's lambda against it;
// whatever the lambda returns becomes ShowModal's result.
template <>
class wxExpectModal<CloudSettings> : public wxExpectModalBase<CloudSettings> {
public:
    explicit wxExpectModal(std::function<int(SettingsOperator&)> operatorActions) : m_actions(std::move(operatorActions)) {}

protected:
    int OnInvoked(CloudSettings* dialog) const override
    {
        SettingsOperator op(*dialog);
        return m_actions(op);
    }

private:
    std::function<int(SettingsOperator&)> m_actions;
};

namespace larkspan_test {
namespace {

// The four settings as raw UTF-8, compared exactly, leading and trailing spaces included.
struct Values {
    std::string protocol, url, username, password;
    bool operator==(const Values& o) const
    {
        return protocol == o.protocol && url == o.url && username == o.username && password == o.password;
    }
};

// Used by googletest in failure messages; the quotes make stray spaces visible.
void PrintTo(const Values& v, std::ostream* os)
{
    *os << "{'" << v.protocol << "', '" << v.url << "', '" << v.username << "', '" << v.password << "'}";
}

Values InMemory()
{
    return {s_cloudProtocol.utf8_string(), s_cloudUrl.utf8_string(), s_cloudUsername.utf8_string(),
            s_cloudPassword.utf8_string()};
}

class CloudSettingsDialog : public TransferTest {
protected:
    // Three test plug-ins plus the real folder plug-in from the runtime directory; with nodownload
    // left out of the list, the dialog offers Alpha, Folder and Twin.
    void SetUp() override
    {
        TransferTest::SetUp();
        s_cloudModulePaths = TestPlugins({"cloudalpha.so", "cloudnodownload.so"});
        s_cloudModulePaths.Add(wxString::FromUTF8(RuntimeDir() + "/cloudfolder.so"));
        s_cloudModulePaths.Add(TestPlugin("cloudtwin2.so"));
        // Parent for every dialog shown in a test; deleted in TearDown.
        frame = new wxFrame(nullptr, wxID_ANY, "Main window");
    }
    void TearDown() override
    {
        delete frame;
        TransferTest::TearDown();
    }

    // Puts values in memory and in the store, as an earlier OK would have.
    void Stored(const Values& v)
    {
        Configure(wxString::FromUTF8(v.protocol), wxString::FromUTF8(v.url), wxString::FromUTF8(v.username),
                  wxString::FromUTF8(v.password));
        SaveCloudSettings();
    }

    // What a fresh start of the program would read back from the store.
    Values InStore()
    {
        const Values memory = InMemory();
        // Clears the loaded flag and the values so that whatever InMemory reads next can only have
        // come from LoadCloudSettings.
        s_cloudSettingsLoaded = false;
        Configure("", "", "", "");
        LoadCloudSettings();
        const Values stored = InMemory();
        // Puts the earlier in-memory values back, so reading the store leaves no trace on later
        // checks.
        Configure(wxString::FromUTF8(memory.protocol), wxString::FromUTF8(memory.url),
                  wxString::FromUTF8(memory.username), wxString::FromUTF8(memory.password));
        return stored;
    }

    int Show(std::function<int(SettingsOperator&)> actions)
    {
        int result = wxID_NONE;
        // wxTEST_DIALOG runs the block, and the expectation answers ShowModal instead of a real
        // modal loop.
        wxTEST_DIALOG(
            {
                CloudSettings dialog(frame);
                result = dialog.ShowModal();
            },
            wxExpectModal<CloudSettings>(std::move(actions)));
        return result;
    }

    wxFrame* frame = nullptr;
};

// "FOLDER" is matched to the plug-in "Folder" regardless of case, and OK then stores the plug-in's
// own spelling; the spaces in the fields survive unchanged.
TEST_F(CloudSettingsDialog, StoredProtocolIsFoundWhateverItsCaseAndOkStoresThePluginsSpelling)
{
    Stored({"FOLDER", " /srv/cloud ", " operator", "pass word "});
    const int result = Show([](SettingsOperator& op) {
        EXPECT_EQ(op.Dialog().GetTitle(), "Cloud Settings");
        EXPECT_EQ(op.Protocols(), (std::vector<std::string>{"Alpha", "Folder", "Twin"}));
        EXPECT_EQ(op.SelectedProtocol(), "Folder");
        EXPECT_EQ(op.Url().GetValue(), " /srv/cloud ");
        EXPECT_EQ(op.Username().GetValue(), " operator");
        EXPECT_EQ(op.Password().GetValue(), "pass word ");
        return op.Press(wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    const Values expected{"Folder", " /srv/cloud ", " operator", "pass word "};
    EXPECT_EQ(InMemory(), expected);
    EXPECT_EQ(InStore(), expected);
}

TEST_F(CloudSettingsDialog, OkStoresTheChosenEntryAndTheFieldsAsTyped)
{
    Stored({"Alpha", "/old", "old user", "old password"});
    Show([](SettingsOperator& op) {
        // Index 2 of Alpha, Folder, Twin selects "Twin".
        op.Protocol().SetSelection(2);
        op.Type(op.Url(), "  /media/share/cloud  ");
        op.Type(op.Username(), "");
        // A non-ASCII password must make the round trip through UTF-8 and the store intact.
        op.Type(op.Password(), wxString::FromUTF8(" geheim ä "));
        return op.Press(wxID_OK);
    });
    const Values expected{"Twin", "  /media/share/cloud  ", "", " geheim ä "};
    EXPECT_EQ(InMemory(), expected);
    EXPECT_EQ(InStore(), expected);
}

TEST_F(CloudSettingsDialog, CancelAfterEditingEverythingChangesNothing)
{
    const Values old{"Alpha", "/cloud", "operator", "secret"};
    Stored(old);
    const int result = Show([](SettingsOperator& op) {
        op.Protocol().SetSelection(1);
        op.Type(op.Url(), "/elsewhere");
        op.Type(op.Username(), "someone");
        op.Type(op.Password(), "other");
        return op.Press(wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(InMemory(), old);
    EXPECT_EQ(InStore(), old);
    // A second showing must read the old values again, proving Cancel left nothing behind in
    // memory.
    Show([](SettingsOperator& op) {
        EXPECT_EQ(op.SelectedProtocol(), "Alpha");
        EXPECT_EQ(op.Url().GetValue(), "/cloud");
        return op.Press(wxID_CANCEL);
    });
}

// "Dropbox" matches no plug-in, so the first entry, Alpha, is selected, and OK stores it.
TEST_F(CloudSettingsDialog, AProtocolNoLongerInstalledShowsTheFirstPlugin)
{
    Stored({"Dropbox", "/cloud", "", ""});
    Show([](SettingsOperator& op) {
        EXPECT_EQ(op.SelectedProtocol(), "Alpha");
        return op.Press(wxID_OK);
    });
    EXPECT_EQ(InStore().protocol, "Alpha");
}

TEST_F(CloudSettingsDialog, WithoutPluginsNothingIsSelectedAndOkStoresFourEmptyValues)
{
    Stored({"Folder", "/cloud", "operator", "secret"});
    // cloudbogus.so is no library and nodownload is never listed, so the combo box stays empty.
    s_cloudModulePaths = TestPlugins({"cloudbogus.so", "cloudnodownload.so"});
    LogCapture quiet;  // the framework reports the file that is no library
    Show([](SettingsOperator& op) {
        EXPECT_TRUE(op.Protocols().empty());
        EXPECT_EQ(op.SelectedProtocol(), "(none)");
        op.Type(op.Url(), "");
        op.Type(op.Username(), "");
        op.Type(op.Password(), "");
        return op.Press(wxID_OK);
    });
    EXPECT_EQ(InMemory(), (Values{"", "", "", ""}));
    EXPECT_EQ(InStore(), (Values{"", "", "", ""}));
}

TEST_F(CloudSettingsDialog, PasswordIsMaskedAndTheDialogKeepsItsFittedSize)
{
    Stored({"Alpha", "/cloud", "operator", "do not show me"});
    Show([](SettingsOperator& op) {
        EXPECT_EQ(op.FieldCount(), 3u);
        EXPECT_TRUE(op.Password().HasFlag(wxTE_PASSWORD));
        EXPECT_FALSE(op.Url().HasFlag(wxTE_PASSWORD));
        for (wxWindow* child : op.Dialog().GetChildren()) {
            if (auto* label = wxDynamicCast(child, wxStaticText)) {
                EXPECT_EQ(label->GetLabel().Find("do not show me"), wxNOT_FOUND);
            }
        }
        const wxSize fitted = op.Dialog().GetSize();
        EXPECT_EQ(op.Dialog().GetMinSize(), fitted);
        // With the minimum size equal to the fitted size, halving the size must leave the dialog
        // at least as large as before.
        op.Dialog().SetSize(fitted.x / 2, fitted.y / 2);
        EXPECT_GE(op.Dialog().GetSize().x, fitted.x);
        EXPECT_GE(op.Dialog().GetSize().y, fitted.y);
        return op.Press(wxID_CANCEL);
    });
}

TEST_F(CloudSettingsDialog, HelpOpensTheSettingsSectionAndKeepsTheDialog)
{
    // Catches the browser launch that Help triggers; its last argument must name the settings
    // section of the help.
    StandInBrowser browser;
    Show([](SettingsOperator& op) {
        op.Press(wxID_HELP);  // the dialog stays open: Cancel still answers it
        return op.Press(wxID_CANCEL);
    });
    const auto args = browser.WaitForStart();
    ASSERT_TRUE(args.has_value());
    ASSERT_FALSE(args->empty());
    EXPECT_NE(args->back().find("/help/index.html#settings"), std::string::npos) << args->back();
}

TEST_F(CloudSettingsDialog, ARealModalShowingEndsWithTheButtonPressed)
{
    // Shown for real, with its own modal loop: OK there must end the loop with wxID_OK.
    Stored({"Alpha", "/cloud", "operator", "secret"});
    CloudSettings dialog(frame);
    // CallAfter runs once the dialog's own modal loop handles pending events, so the press happens
    // while the dialog really is modal.
    dialog.CallAfter([&dialog] {
        SettingsOperator op(dialog);
        EXPECT_TRUE(dialog.IsModal());
        op.Type(op.Url(), "/elsewhere");
        op.Press(wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(InMemory().url, "/elsewhere");
}

}  // namespace
}  // namespace larkspan_test
