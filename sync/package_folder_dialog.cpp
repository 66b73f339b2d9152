/*
 * Wraps the folder dialog so that a folder handed in by AcceptFolder wins over the path the dialog
 * reports.
 */
#include "sync/package_folder_dialog.h"

PackageFolderDialog::PackageFolderDialog(wxWindow* parent, const wxString& prompt, const wxString& startFolder)
    : wxDirDialog(parent, prompt, startFolder, wxDD_DEFAULT_STYLE), m_startFolder(startFolder)
{
}

wxString PackageFolderDialog::GetChosenFolder() const
{
    return m_acceptedFolder.empty() ? GetPath() : m_acceptedFolder;
}
