/*
 * Creates a uniquely named folder under the given temporary folder and records either its path or
 * an error message. It maps remote names to paths directly inside that folder, and the destructor
 * deletes the whole tree.
 */
#include "sync/download_folder.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <stdlib.h>

#include <boost/filesystem/operations.hpp>

DownloadFolder::DownloadFolder(const wxString& tempFolder)
{
    // mkdtemp replaces the six X's in place, so the pattern is copied into a writable
    // NUL-terminated buffer.
    const std::string pattern = std::string(tempFolder.fn_str()) + "/larkspan-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder with mode 0700 and a name nobody can guess or claim first.
    if (::mkdtemp(name.data()))
        m_path = wxString(name.data(), *wxConvFileName);
    else
        m_error = wxString(std::strerror(errno), wxConvLibc) + ": " + tempFolder;
}

DownloadFolder::~DownloadFolder()
{
    if (m_path.empty())
        return;
    // Removal errors are ignored, so the destructor never throws.
    boost::system::error_code ignored;
    boost::filesystem::remove_all(std::string(m_path.fn_str()), ignored);
}

wxString DownloadFolder::LocalPathFor(const wxString& remoteName) const
{
    wxString name = remoteName;
    // For example, "a/../b" becomes "a_.._b", one name with no separators.
    name.Replace("/", "_");
    name.Replace("\\", "_");
    if (name.empty() || name == "." || name == "..")
        name = "package.zip";
    return m_path + "/" + name;
}
