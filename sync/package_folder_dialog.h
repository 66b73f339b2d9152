// The folder dialog in which the operator picks where a package goes.
#pragma once

#include <wx/dirdlg.h>

class PackageFolderDialog : public wxDirDialog {
public:
    PackageFolderDialog(wxWindow* parent, const wxString& prompt, const wxString& startFolder);

    // The folder the operator accepted.
    wxString GetChosenFolder() const;
    // The folder the dialog opened in.
    const wxString& GetStartFolder() const { return m_startFolder; }

    // Hands in the accepted folder when the dialog is answered without a person, as the
    // modal-dialog testing hook does: the GTK dialog reports a path only after a person
    // accepted one in it.
    void AcceptFolder(const wxString& folder) { m_acceptedFolder = folder; }

private:
    wxString m_startFolder;
    wxString m_acceptedFolder;
};
