// The package list dialog, shown to an operator under Xvfb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "index/local_time_text.h"
#include "index/package_list_expectation.h"
#include "support/stand_in_browser.h"
#include "support/test_env.h"

namespace {

using TonnikaExpress::CloudPackageIndexDialog;
using Names = std::vector<std::string>;

// Dereferences the optional unchecked, so the callers pass only stamps that parse.
PackageTime At(const std::string& text)
{
    return *ParseTimeStamp(text);
}

// The filename is the name plus .zip, and the name is what the dialog shows in column 0, so
// operator actions find rows by this name.
PackageRecord Package(const std::string& name, const std::string& type, const std::string& time)
{
    return PackageRecord(wxString::FromUTF8(name + ".zip"), wxString::FromUTF8(type),
                         wxString::FromUTF8(name), At(time));
}

// The offer of a run: four ordinary rows, hidden companions and three metadata updates.
PackageIndex StationOffer()
{
    // Of these eight records, the list shows only Zulu hour, Db, Update new and adverts, in that
    // order. The Database Audio records and the older updates stay hidden, and the tests below
    // depend on these offer positions.
    PackageIndex offer;
    offer.Append(Package("Zulu hour", "Music", "2023-05-10T08:00:00"));
    offer.Append(Package("Db", "Database", "2023-05-01T12:34:56"));
    offer.Append(Package("Db audio 1", "Database Audio", "2023-05-01T12:34:56"));
    offer.Append(Package("Update old", "MetaData Update", "2023-04-01T00:00:00"));
    offer.Append(Package("Update new", "MetaData Update", "2023-05-20T00:00:00"));
    offer.Append(Package("adverts", "Jingle/Adverts", "2023-05-09T23:00:00"));
    offer.Append(Package("Update mid", "MetaData Update", "2023-05-02T00:00:00"));
    offer.Append(Package("Db audio 2", "Database Audio", "2023-05-01T12:34:56"));
    return offer;
}

// Returns the names in index order, so that a selection can be compared as an ordered list.
Names NamesOf(const PackageIndex& index)
{
    Names names;
    for (const PackageRecord& r : index)
        names.push_back(r.GetName().utf8_string());
    return names;
}

// The dialog has a caption but neither a system menu nor a close box. Its list is in report view
// with checkboxes and has three left-aligned columns, and it has OK, Cancel and Help buttons and a
// fixed heading.
TEST(PackageListDialog, LaysOutTheControls)
{
    const PackageIndex offer = StationOffer();
    CloudPackageIndexDialog dialog(nullptr, offer);
    EXPECT_EQ(dialog.GetTitle(), "Cloud Packages");
    EXPECT_EQ(dialog.GetName(), "dialog");
    EXPECT_TRUE(dialog.HasFlag(wxCAPTION));
    EXPECT_FALSE(dialog.HasFlag(wxSYSTEM_MENU));
    EXPECT_FALSE(dialog.HasFlag(wxCLOSE_BOX));

    // The operator is built without ShowModal, so the controls must already exist once the
    // constructor returns.
    PackageListOperator op(dialog);
    // Fails when no list named listCtrl was found, before any call goes through the pointer.
    ASSERT_NE(&op.List(), nullptr);
    EXPECT_TRUE(op.List().InReportView());
    EXPECT_TRUE(op.List().HasCheckBoxes());
    ASSERT_EQ(op.List().GetColumnCount(), 3);
    const char* headers[] = {"Name", "Type", "Modified"};
    for (int c = 0; c < 3; ++c) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        op.List().GetColumn(c, column);
        EXPECT_EQ(column.GetText(), headers[c]);
        EXPECT_EQ(column.GetAlign(), wxLIST_FORMAT_LEFT);
    }
    for (wxWindowID id : {wxID_OK, wxID_CANCEL, wxID_HELP})
        EXPECT_NE(dynamic_cast<wxButton*>(dialog.FindWindow(id)), nullptr) << id;
    bool headingFound = false;
    for (wxWindow* child : dialog.GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            headingFound = headingFound || text->GetLabel() == "The following packages are available:";
    EXPECT_TRUE(headingFound);
    // The minimum size equals the opening size, so the dialog cannot be made smaller than it first
    // appears.
    EXPECT_EQ(dialog.GetMinSize(), dialog.GetSize());
}

// Rows keep offer order with the hidden records left out, and nothing starts ticked. Pressing OK
// with no ticks gives an empty selection.
TEST(PackageListDialog, ShowsRowsInOfferOrderWithoutCompanionsOrOldUpdates)
{
    const PackageIndex offer = StationOffer();
    CloudPackageIndexDialog dialog(nullptr, offer);
    int result = 0;
    // wxTEST_DIALOG catches the modal call and runs the lambda on the dialog. ShowModal then
    // returns the result of the expectation, which is wxID_OK by default.
    wxTEST_DIALOG(result = dialog.ShowModal(),
                  wxExpectModal<CloudPackageIndexDialog>([](PackageListOperator& op) {
                      EXPECT_EQ(op.Names(), (Names{"Zulu hour", "Db", "Update new", "adverts"}));
                      EXPECT_EQ(op.Column(1), (Names{"Music", "Database", "MetaData Update", "Jingle/Adverts"}));
                      EXPECT_TRUE(op.Ticked().empty());
                  }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(dialog.GetSelectedPackages().empty());
}

// With the zone from the comment below, 12:34:56Z in May shows as 14:34:56. Finding 2:34:56
// matches either a 24-hour or a 12-hour clock. In January the offset is one hour, so 09:08:07Z
// shows as 10:08:07.
TEST(PackageListDialog, ModifiedIsLocalTimeInTheUserLocale)
{
    // The tests run with TZ=Europe/Berlin (UTC+2 in May) and an English locale.
    PackageIndex offer;
    offer.Append(Package("Noon UTC", "Music", "2023-05-01T12:34:56Z"));
    offer.Append(Package("Winter", "Music", "2023-01-09T09:08:07Z"));
    CloudPackageIndexDialog dialog(nullptr, offer);
    PackageListOperator op(dialog);
    const Names modified = op.Column(2);
    ASSERT_EQ(modified.size(), 2u);
    EXPECT_NE(modified[0].find("2:34:56"), std::string::npos) << modified[0];
    EXPECT_NE(modified[0].find("2023"), std::string::npos) << modified[0];
    EXPECT_NE(modified[1].find("10:08:07"), std::string::npos) << modified[1];
    // The text in the column is FormatLocalDateTime of the same instant. A stamp without a zone
    // parses to the same instant as the one with Z.
    EXPECT_EQ(modified[0], FormatLocalDateTime(At("2023-05-01T12:34:56")).utf8_string());

    // Wide enough for the longest text and a scroll bar either side.
    const wxString longest = modified[0].size() >= modified[1].size() ? wxString::FromUTF8(modified[0])
                                                                       : wxString::FromUTF8(modified[1]);
    // Example: if the longest text measures 150 pixels and a vertical scroll bar is 15, the column
    // must be 150 + 2 × 15 = 180.
    EXPECT_EQ(op.List().GetColumnWidth(2),
              op.List().GetTextExtent(longest).GetWidth() + 2 * wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &op.List()));
}

// With no rows there is no text to measure, so the width of the Modified column reduces to the two
// scroll-bar widths.
TEST(PackageListDialog, AnEmptyOfferGivesNoRowsAndANarrowModifiedColumn)
{
    const PackageIndex offer;
    CloudPackageIndexDialog dialog(nullptr, offer);
    PackageListOperator op(dialog);
    EXPECT_EQ(op.List().GetItemCount(), 0);
    EXPECT_EQ(op.List().GetColumnWidth(2), 2 * wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &op.List()));
    EXPECT_TRUE(dialog.GetSelectedPackages().empty());
}

TEST(PackageListDialog, SortsAsTheOperatorClicks)
{
    const PackageIndex offer = StationOffer();
    CloudPackageIndexDialog dialog(nullptr, offer);
    wxTEST_DIALOG(dialog.ShowModal(), wxExpectModal<CloudPackageIndexDialog>([](PackageListOperator& op) {
                      // First click on Name right after opening: descending, by character code.
                      op.ClickColumn(0);
                      // Descending by character code puts 'a' (97) before 'Z' (90), 'U' (85) and
                      // 'D' (68).
                      EXPECT_EQ(op.Names(), (Names{"adverts", "Zulu hour", "Update new", "Db"}));
                      // A second click on the same column reverses the order.
                      op.ClickColumn(0);
                      EXPECT_EQ(op.Names(), (Names{"Db", "Update new", "Zulu hour", "adverts"}));
                      // Another column starts ascending.
                      op.ClickColumn(1);
                      EXPECT_EQ(op.Column(1), (Names{"Database", "Jingle/Adverts", "MetaData Update", "Music"}));
                      // By instant: 9 May 23:00 before 10 May, whatever the texts say.
                      op.ClickColumn(2);
                      // The rows follow their instants: 1 May, 9 May 23:00, 10 May 08:00, 20 May.
                      EXPECT_EQ(op.Names(), (Names{"Db", "adverts", "Zulu hour", "Update new"}));
                      op.ClickColumn(2);
                      EXPECT_EQ(op.Names(), (Names{"Update new", "Zulu hour", "adverts", "Db"}));
                      // Coming back to Type after Modified starts ascending again; it does not
                      // carry on from the earlier direction of Type.
                      op.ClickColumn(1);
                      EXPECT_EQ(op.Column(1), (Names{"Database", "Jingle/Adverts", "MetaData Update", "Music"}));
                      // A click beside the columns sorts nothing.
                      op.ClickColumn(-1);
                      // Column -1 is what a click beside the headers reports, and the order stays
                      // as it was.
                      EXPECT_EQ(op.Column(1), (Names{"Database", "Jingle/Adverts", "MetaData Update", "Music"}));
                  }));
}

// The rows are ticked in a different order from the screen, to show that tick order does not
// affect the result.
TEST(PackageListDialog, ResultFollowsTheOrderOnScreenThenCompanions)
{
    const PackageIndex offer = StationOffer();
    CloudPackageIndexDialog dialog(nullptr, offer);
    wxTEST_DIALOG(dialog.ShowModal(), wxExpectModal<CloudPackageIndexDialog>([](PackageListOperator& op) {
                      op.ClickColumn(0);  // adverts, Zulu hour, Update new, Db
                      op.Tick("Db");
                      op.Tick("Update new");
                      op.Tick("Zulu hour");
                      op.Tick("adverts");
                  }));
    // The ticked ordinary rows come in screen order. The Database Audio companions of Db follow
    // them, and then all three updates come last in offer order, although only Update new was
    // ticked.
    EXPECT_EQ(NamesOf(dialog.GetSelectedPackages()),
              (Names{"adverts", "Zulu hour", "Db", "Db audio 1", "Db audio 2", "Update old", "Update new",
                     "Update mid"}));
}

// With only adverts ticked, neither the Database Audio companions nor any update appears in the
// result.
TEST(PackageListDialog, DatabaseAudioComesOnlyWithATickedDatabase)
{
    const PackageIndex offer = StationOffer();
    CloudPackageIndexDialog dialog(nullptr, offer);
    wxTEST_DIALOG(dialog.ShowModal(), wxExpectModal<CloudPackageIndexDialog>([](PackageListOperator& op) {
                      op.Tick("adverts");
                  }));
    EXPECT_EQ(NamesOf(dialog.GetSelectedPackages()), (Names{"adverts"}));
}

// The MetaData row hides both updates, so only Meta and Song are shown.
TEST(PackageListDialog, TickingMetaDataBringsEveryUpdate)
{
    PackageIndex offer;
    offer.Append(Package("Update a", "MetaData Update", "2023-05-20T00:00:00"));
    offer.Append(Package("Meta", "MetaData", "2023-05-01T00:00:00"));
    offer.Append(Package("Update b", "MetaData Update", "2023-05-02T00:00:00"));
    offer.Append(Package("Song", "Music", "2023-05-02T00:00:00"));
    CloudPackageIndexDialog dialog(nullptr, offer);
    wxTEST_DIALOG(dialog.ShowModal(), wxExpectModal<CloudPackageIndexDialog>([](PackageListOperator& op) {
                      EXPECT_EQ(op.Names(), (Names{"Meta", "Song"}));
                      op.Tick("Meta");
                      op.Tick("Song");
                  }));
    // Song keeps its place first. Meta and the two updates follow in offer order, so Meta does not
    // keep its place on screen.
    EXPECT_EQ(NamesOf(dialog.GetSelectedPackages()), (Names{"Song", "Update a", "Meta", "Update b"}));
}

// Pressing Help leaves the dialog open with its ticks and sort order. Further ticks still count,
// and the dialog still ends with wxID_OK.
TEST(PackageListDialog, HelpOpensTheSyncSectionAndLeavesTheDialogOpenWithItsTicks)
{
    larkspan_test::StandInBrowser browser;
    const PackageIndex offer = StationOffer();
    CloudPackageIndexDialog dialog(nullptr, offer);
    int result = 0;
    wxTEST_DIALOG(result = dialog.ShowModal(),
                  wxExpectModal<CloudPackageIndexDialog>([](PackageListOperator& op) {
                      op.ClickColumn(0);
                      op.Tick("Zulu hour");
                      op.Press(wxID_HELP);
                      EXPECT_EQ(op.Ticked(), (Names{"Zulu hour"}));
                      EXPECT_EQ(op.Names(), (Names{"adverts", "Zulu hour", "Update new", "Db"}));
                      op.Tick("adverts");
                  }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(NamesOf(dialog.GetSelectedPackages()), (Names{"adverts", "Zulu hour"}));

    // The browser must have been started with exactly one argument, and that argument must end in
    // the sync anchor of the help index page.
    const auto started = browser.WaitForStart();
    ASSERT_TRUE(started.has_value()) << "Help opened no browser";
    ASSERT_EQ(started->size(), 1u);
    EXPECT_TRUE(wxString::FromUTF8(started->at(0)).EndsWith("/help/index.html#sync")) << started->at(0);
}

// The real modal loop, with the operator's keys and clicks arriving as events.
TEST(PackageListDialog, OkAndCancelEndTheRealModalLoop)
{
    // Each block uses a new dialog inside its own scope, so each dialog is destroyed before the
    // next is built.
    const PackageIndex offer = StationOffer();
    {
        CloudPackageIndexDialog dialog(nullptr, offer);
        // CallAfter runs the action once the real ShowModal loop is handling events. Nothing
        // intercepts the modal call here, so the button event itself has to end the loop.
        wxTheApp->CallAfter([&dialog] {
            PackageListOperator op(dialog);
            op.Tick("Db");
            op.Press(wxID_OK);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        // Ticking Db brings both of its Database Audio companions, in offer order.
        EXPECT_EQ(NamesOf(dialog.GetSelectedPackages()), (Names{"Db", "Db audio 1", "Db audio 2"}));
    }
    {
        CloudPackageIndexDialog dialog(nullptr, offer);
        wxTheApp->CallAfter([&dialog] { PackageListOperator(dialog).Press(wxID_CANCEL); });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }
    {
        CloudPackageIndexDialog dialog(nullptr, offer);
        wxTheApp->CallAfter([&dialog] {
            // Escape is sent as a char-hook event to the dialog's own handler, and it ends the
            // loop with wxID_CANCEL.
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            escape.SetEventObject(&dialog);
            dialog.GetEventHandler()->ProcessEvent(escape);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }
}

}  // namespace
