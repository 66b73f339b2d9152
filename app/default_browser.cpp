/*
 * Finds the desktop entry of the user's default web browser by walking the freedesktop lookup
 * paths. MimeAppsLists orders the mimeapps.list files from the XDG config and data folders,
 * ListedIds reads the desktop ids one file lists for a MIME type in one group, and FirstInstalled
 * with EntryPathForId turns ids into the file of the first installed one. FindDefaultBrowserEntry
 * drives them, trying defaults for every browser type before any association or cache.
 */
#include "app/default_browser.h"

#include <vector>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace {

// A browser is asked for what it is: the handler of web links. HTML documents come second, as
// their default is sometimes an editor.
const char* const kBrowserTypes[] = {"x-scheme-handler/http", "x-scheme-handler/https", "text/html"};

// Yields fallback when the variable is unset or holds a relative path.
wxString EnvOr(const char* name, const wxString& fallback)
{
    wxString value;
    // Relative paths in the XDG variables are ignored, as the XDG base directory rules say.
    if (wxGetEnv(name, &value) && value.StartsWith("/"))
        return value;
    return fallback;
}

std::vector<wxString> EnvList(const char* name, const wxString& fallback)
{
    wxString value;
    // An unset or empty variable takes the fallback, and relative items are dropped afterwards, so
    // a value of only relative items gives an empty list, not the fallback.
    if (!wxGetEnv(name, &value) || value.empty())
        value = fallback;
    std::vector<wxString> list;
    for (const wxString& item : wxStringTokenize(value, ":", wxTOKEN_STRTOK))
        if (item.StartsWith("/"))
            list.push_back(item);
    return list;
}

wxString HomeFolder() { return wxFileName::GetHomeDir(); }

std::vector<wxString> DataFolders()
{
    // The user's data folder comes first, so per-user entries win in EntryPathForId.
    std::vector<wxString> folders{EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share")};
    for (const wxString& f : EnvList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        folders.push_back(f);
    return folders;
}

// mimeapps.list files in order of precedence, desktop-specific ones first in each folder.
std::vector<wxString> MimeAppsLists()
{
    std::vector<wxString> folders{EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config")};
    for (const wxString& f : EnvList("XDG_CONFIG_DIRS", "/etc/xdg"))
        folders.push_back(f);
    for (const wxString& f : DataFolders())
        folders.push_back(f + "/applications");

    // Desktop names are lowercased and each gets its own file ahead of the plain one: with
    // XDG_CURRENT_DESKTOP "GNOME:Unity" a folder yields gnome-mimeapps.list, unity-mimeapps.list,
    // then mimeapps.list.
    wxString desktops;
    wxGetEnv("XDG_CURRENT_DESKTOP", &desktops);
    std::vector<wxString> lists;
    for (const wxString& folder : folders) {
        for (const wxString& desktop : wxStringTokenize(desktops.Lower(), ":", wxTOKEN_STRTOK))
            lists.push_back(folder + "/" + desktop + "-mimeapps.list");
        lists.push_back(folder + "/mimeapps.list");
    }
    return lists;
}

// The desktop ids listed for mimeType in group of an ini-style file.
std::vector<wxString> ListedIds(const wxString& path, const wxString& group, const wxString& mimeType)
{
    std::vector<wxString> ids;
    if (!wxFileName::FileExists(path))
        return ids;
    wxFFile file(path, "rb");
    wxString content;
    // Files over 4 MiB (4 << 20 bytes) or that cannot be read list nothing.
    if (!file.IsOpened() || file.Length() > (4 << 20) || !file.ReadAll(&content, wxConvUTF8))
        return ids;
    bool inGroup = false;
    for (wxString line : wxStringTokenize(content, "\n", wxTOKEN_STRTOK)) {
        line.Trim(true).Trim(false);
        if (line.StartsWith("[")) {
            // A header switches matching on or off, so lines in other groups are never taken even
            // when they name the type.
            inGroup = line == "[" + group + "]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inGroup || equals == wxString::npos || line.substr(0, equals).Trim() != mimeType)
            continue;
        // Repeated lines for the type add their ids in order; the empty items of "a;;b;" are
        // dropped.
        for (wxString id : wxStringTokenize(line.substr(equals + 1), ";", wxTOKEN_STRTOK)) {
            id.Trim(true).Trim(false);
            if (!id.empty())
                ids.push_back(id);
        }
    }
    return ids;
}

// The file of an installed desktop id; "vendor-app.desktop" may also live as vendor/app.desktop.
wxString EntryPathForId(const wxString& id)
{
    if (id.find('/') != wxString::npos || !id.EndsWith(".desktop"))
        return wxString();
    wxString nested = id;
    // Only the first dash becomes a slash: "org-gnome-web.desktop" is also sought as
    // org/gnome-web.desktop.
    const size_t dash = nested.find('-');
    if (dash != wxString::npos)
        nested[dash] = '/';
    for (const wxString& folder : DataFolders()) {
        if (wxFileName::FileExists(folder + "/applications/" + id))
            return folder + "/applications/" + id;
        if (dash != wxString::npos && wxFileName::FileExists(folder + "/applications/" + nested))
            return folder + "/applications/" + nested;
    }
    return wxString();
}

wxString FirstInstalled(const std::vector<wxString>& ids)
{
    for (const wxString& id : ids) {
        const wxString path = EntryPathForId(id);
        if (!path.empty())
            return path;
    }
    return wxString();
}

}  // namespace

wxString FindDefaultBrowserEntry()
{
    // First pass: a default for any of the three types, in any list, beats every association and
    // cache entry.
    const std::vector<wxString> lists = MimeAppsLists();
    for (const char* type : kBrowserTypes) {
        for (const wxString& list : lists) {
            const wxString path = FirstInstalled(ListedIds(list, "Default Applications", type));
            if (!path.empty())
                return path;
        }
    }
    // Second pass, type by type: associations in the lists, then the caches, before the next type
    // is tried.
    for (const char* type : kBrowserTypes) {
        for (const wxString& list : lists) {
            const wxString path = FirstInstalled(ListedIds(list, "Added Associations", type));
            if (!path.empty())
                return path;
        }
        for (const wxString& folder : DataFolders()) {
            const wxString path =
                FirstInstalled(ListedIds(folder + "/applications/mimeinfo.cache", "MIME Cache", type));
            if (!path.empty())
                return path;
        }
    }
    return wxString();
}
