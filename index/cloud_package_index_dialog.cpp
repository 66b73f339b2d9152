/*
 * Shows the records of a caller-owned PackageIndex in a checkable list of name, type and modified
 * time, and turns the ticked rows back into a PackageIndex. Each row carries its record's position
 * in the index as item data, so sorting and selection reach the records by position, not by row
 * text. FillList builds the rows and resets the sort to name ascending; a column click updates the
 * sort state and reorders rows through the static ComparePackages, which finds the dialog through
 * the list's user-data value.
 */
#include "index/cloud_package_index_dialog.h"

#include <wx/settings.h>

#include "app/help.h"
#include "index/local_time_text.h"
#include "index/package_selection.h"

namespace TonnikaExpress {

// The columns must exist before FillList sets items in them; name and type are autosized only
// after filling so the rows' text can count.
CloudPackageIndexDialog::CloudPackageIndexDialog(wxWindow* parent, const PackageIndex& packages)
    : wxCloudIndex(parent, wxS("Cloud Packages")), m_packages(&packages)
{
    m_packageList->EnableCheckBoxes(true);
    m_packageList->InsertColumn(kNameColumn, wxS("Name"), wxLIST_FORMAT_LEFT);
    m_packageList->InsertColumn(kTypeColumn, wxS("Type"), wxLIST_FORMAT_LEFT);
    m_packageList->InsertColumn(kModifiedColumn, wxS("Modified"), wxLIST_FORMAT_LEFT);
    FillList();
    m_packageList->SetColumnWidth(kNameColumn, wxLIST_AUTOSIZE_USEHEADER);
    m_packageList->SetColumnWidth(kTypeColumn, wxLIST_AUTOSIZE_USEHEADER);
    SetSizerAndFit(GetSizer(), true);
}

void CloudPackageIndexDialog::FillList()
{
    m_packageList->Freeze();
    m_packageList->DeleteAllItems();

    wxString longestModified;
    // Only positions from VisiblePackagePositions get rows, so the list may hold fewer rows than
    // the index has records.
    for (const std::size_t position : VisiblePackagePositions(*m_packages)) {
        const PackageRecord& record = (*m_packages)[position];
        const wxString modified = FormatLocalDateTime(record.GetTimeStamp());
        const long row = m_packageList->InsertItem(m_packageList->GetItemCount(), record.GetName());
        m_packageList->SetItem(row, kTypeColumn, record.GetType());
        m_packageList->SetItem(row, kModifiedColumn, modified);
        m_packageList->SetItemData(row, static_cast<wxIntPtr>(position));
        // Compared by character count rather than drawn width; the chosen string is then measured
        // below.
        if (modified.length() > longestModified.length())
            longestModified = modified;
    }

    // Room for the longest time, and for a scroll bar on either side of it.
    const int textWidth = m_packageList->GetTextExtent(longestModified).GetWidth();
    // Example: a 150-pixel time and a 12-pixel scroll bar give a 174-pixel column.
    m_packageList->SetColumnWidth(
        kModifiedColumn, textWidth + 2 * wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_packageList));

    m_packageList->Thaw();
    // The rows were added unsorted, yet the state says name ascending: a first click on Name
    // therefore sorts descending, since 0 equals m_sortColumn and !false is true.
    m_sortColumn = kNameColumn;
    m_sortDescending = false;
}

PackageIndex CloudPackageIndexDialog::GetSelectedPackages() const
{
    // Rows are read in their current display order, so after a sort the positions follow the
    // screen, not the index.
    std::vector<std::size_t> ticked;
    const int rows = m_packageList->GetItemCount();
    for (int row = 0; row < rows; ++row)
        if (m_packageList->IsItemChecked(row))
            ticked.push_back(static_cast<std::size_t>(m_packageList->GetItemData(row)));
    return SelectPackages(*m_packages, ticked);
}

int wxCALLBACK CloudPackageIndexDialog::ComparePackages(wxIntPtr a, wxIntPtr b, wxIntPtr dialog)
{
    // dialog is the this pointer that OnColumnClick passes to SortItems.
    const auto* self = reinterpret_cast<const CloudPackageIndexDialog*>(dialog);
    const PackageIndex& packages = *self->m_packages;
    return ComparePackageRecords(packages[static_cast<std::size_t>(a)],
                                 packages[static_cast<std::size_t>(b)], self->m_sortColumn,
                                 self->m_sortDescending);
}

void CloudPackageIndexDialog::OnColumnClick(wxListEvent& event)
{
    const int column = event.GetColumn();
    // Example: sorted by Name, a click on Type gives Type ascending; a second click on Type gives
    // Type descending.
    m_sortDescending = column == m_sortColumn ? !m_sortDescending : false;
    m_sortColumn = column;
    // A column of -1 is still stored as the sort column, but the rows are left as they are.
    if (column != -1)
        m_packageList->SortItems(&CloudPackageIndexDialog::ComparePackages,
                                 reinterpret_cast<wxIntPtr>(this));
}

void CloudPackageIndexDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CloudPackageIndexDialog::OnHelp(wxCommandEvent&)
{
    ShowHelp(wxS("#sync"));
}

void CloudPackageIndexDialog::OnOK(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

}  // namespace TonnikaExpress
