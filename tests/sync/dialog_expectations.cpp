/*
 * Defines the bodies of the two answers that need the complete dialog types. The overwrite
 * question is checked for exact text, caption, style and button labels. The package list dialog
 * has each row recorded, and the named rows ticked, before it ends with the preset answer.
 */
#include "dialog_expectations.h"

#include <algorithm>

#include <wx/listctrl.h>

namespace sync_test {

int ExpectOverwrite::OnInvoked(wxMessageDialog* dialog) const
{
    EXPECT_EQ(dialog->GetMessage().utf8_string(),
              ("The file '" + m_fileName +
               "' already exists in the target folder. Do you wish to replace it with the one from the cloud?")
                  .utf8_string());
    EXPECT_EQ(dialog->GetCaption(), "Vorn Tonnika Larkspan");
    // The four answers ride on relabelled buttons: Cancel carries "Yes to all" and Help carries
    // "No to all", so those identifiers are what the installer receives.
    EXPECT_EQ(dialog->GetMessageDialogStyle() & (wxYES_NO | wxCANCEL | wxHELP | wxICON_MASK),
              wxYES_NO | wxCANCEL | wxHELP | wxICON_QUESTION);
    EXPECT_EQ(dialog->GetYesLabel(), "Yes");
    EXPECT_EQ(dialog->GetNoLabel(), "No");
    EXPECT_EQ(dialog->GetCancelLabel(), "Yes to all");
    EXPECT_EQ(dialog->GetHelpLabel(), "No to all");
    if (m_answer == "Yes")
        return wxID_YES;
    if (m_answer == "No")
        return wxID_NO;
    if (m_answer == "Yes to all")
        return wxID_CANCEL;
    if (m_answer == "No to all")
        return wxID_HELP;
    // An unknown label fails the test but still closes the dialog with No, so the code under test
    // carries on.
    ADD_FAILURE() << "no button " << m_answer;
    return wxID_NO;
}

}  // namespace sync_test

int wxExpectModal<TonnikaExpress::CloudPackageIndexDialog>::OnInvoked(
    TonnikaExpress::CloudPackageIndexDialog* dialog) const
{
    // The list is found by its window name; dynamic_cast gives null if that window is not a
    // wxListCtrl, which fails the test and cancels.
    auto* list = dynamic_cast<wxListCtrl*>(wxWindow::FindWindowByName("listCtrl", dialog));
    if (!list) {
        ADD_FAILURE() << "the package list dialog has no list";
        return wxID_CANCEL;
    }
    for (long row = 0; row < list->GetItemCount(); ++row) {
        const std::string name = list->GetItemText(row).utf8_string();
        // Written through the shared pointer, which is how a const method can record; every copy
        // of this expectation sees the same list.
        m_shown->push_back(name);
        if (std::find(m_tick.begin(), m_tick.end(), name) != m_tick.end())
            list->CheckItem(row, true);
    }
    return m_answer;
}
