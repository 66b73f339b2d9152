// The dialog in which the operator ticks the offered packages to fetch.
#pragma once

#include <wx/defs.h>

#include "index/package_index.h"
#include "index/wx_cloud_index.h"

namespace TonnikaExpress {

class CloudPackageIndexDialog : public wxCloudIndex {
public:
    // packages is owned by the caller and must outlive the dialog.
    CloudPackageIndexDialog(wxWindow* parent, const PackageIndex& packages);
    CloudPackageIndexDialog(wxWindow* parent, const PackageIndex* packages)
        : CloudPackageIndexDialog(parent, *packages) {}
    // The dialog keeps a pointer to the packages: a temporary would not outlive it.
    CloudPackageIndexDialog(wxWindow* parent, PackageIndex&& packages) = delete;

    // The ticked packages in screen order, completed by their companion packages (see
    // SelectPackages); empty when nothing was ticked.
    PackageIndex GetSelectedPackages() const;

    // Sort callback of the list: a and b are the positions in the offered index carried by
    // two rows; dialog is the CloudPackageIndexDialog.
    static int wxCALLBACK ComparePackages(wxIntPtr a, wxIntPtr b, wxIntPtr dialog);

protected:
    void OnColumnClick(wxListEvent& event) override;
    void OnCancel(wxCommandEvent& event) override;
    void OnHelp(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;

private:
    void FillList();

    const PackageIndex* m_packages;
    int m_sortColumn = 0;
    bool m_sortDescending = false;
};

}  // namespace TonnikaExpress
