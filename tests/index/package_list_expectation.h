// An operator at the package list dialog, for wxTEST_DIALOG:
//
//   wxTEST_DIALOG(result = dialog.ShowModal(),
//                 wxExpectModal<TonnikaExpress::CloudPackageIndexDialog>(
//                     [](PackageListOperator& op) { op.ClickColumn(0); op.Tick("News"); }));
//
// The operator works the dialog through its controls only: the list named "listCtrl", its
// column headers and the buttons. ShowModal returns the given result (wxID_OK unless told).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>

#include "index/cloud_package_index_dialog.h"
#include "support/dialog_testing.h"

class PackageListOperator {
public:
    explicit PackageListOperator(wxDialog& dialog)
        : m_dialog(dialog),
          m_list(dynamic_cast<wxListCtrl*>(wxWindow::FindWindowByName(wxS("listCtrl"), &dialog)))
    {
    }

    wxListCtrl& List() const { return *m_list; }

    // The text of one column for every row, top to bottom.
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (int row = 0; row < m_list->GetItemCount(); ++row)
            texts.push_back(m_list->GetItemText(row, column).utf8_string());
        return texts;
    }
    std::vector<std::string> Names() const { return Column(0); }

    // Ticks the row showing this name.
    void Tick(const std::string& name)
    {
        const long row = m_list->FindItem(-1, wxString::FromUTF8(name));
        ASSERT_NE(row, -1) << "no row named " << name;
        m_list->CheckItem(row, true);
    }

    std::vector<std::string> Ticked() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < m_list->GetItemCount(); ++row)
            if (m_list->IsItemChecked(row))
                names.push_back(m_list->GetItemText(row, 0).utf8_string());
        return names;
    }

    // A click on a column header.
    void ClickColumn(int column)
    {
        wxListEvent click(wxEVT_LIST_COL_CLICK, m_list->GetId());
        click.SetEventObject(m_list);
        click.SetColumn(column);
        m_list->GetEventHandler()->ProcessEvent(click);
    }

    void Press(wxWindowID button)
    {
        auto* control = dynamic_cast<wxButton*>(m_dialog.FindWindow(button));
        ASSERT_NE(control, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, button);
        click.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(click);
    }

private:
    wxDialog& m_dialog;
    wxListCtrl* m_list;
};

template <>
class wxExpectModal<TonnikaExpress::CloudPackageIndexDialog>
    : public wxExpectModalBase<TonnikaExpress::CloudPackageIndexDialog> {
public:
    using Actions = std::function<void(PackageListOperator&)>;

    explicit wxExpectModal(Actions actions = {}, int result = wxID_OK)
        : m_actions(std::move(actions)), m_result(result)
    {
    }

protected:
    int OnInvoked(TonnikaExpress::CloudPackageIndexDialog* dialog) const override
    {
        PackageListOperator operatorAtTheList(*dialog);
        if (m_actions)
            m_actions(operatorAtTheList);
        return m_result;
    }

private:
    Actions m_actions;
    int m_result;
};
