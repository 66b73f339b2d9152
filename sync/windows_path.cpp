/*
 * Splits path text by hand, treating both '/' and '\' as separators, so that a path can be cut
 * down to its file name or checked for leaving a folder. FileNamePos finds where the last
 * component starts, and IsRootSeparator tells a root's separator from a trailing one after a
 * folder. SplitName builds on FileName to list the parent folders, and EscapesFolder rejects
 * rooted paths, unsafe leaves, '..' folders and folders with a colon.
 */
#include "sync/windows_path.h"

namespace WindowsPath {
namespace {

bool IsLetter(wxUniChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Position where the final component starts; 0 when the whole text is the final component.
size_t FileNamePos(const wxString& s)
{
    const size_t end = s.length();
    // Two separators alone, the start of a server name, are kept whole as the final component.
    if (end == 2 && IsSeparator(s[0]) && IsSeparator(s[1]))
        return 0;
    // A trailing separator returns its own position, and FileName then decides: "C:\" has a root
    // separator there and yields "\", while "C:\Music\" yields ".".
    if (end && IsSeparator(s[end - 1]))
        return end - 1;
    size_t pos = wxString::npos;
    for (size_t i = end; i-- > 0;) {
        if (IsSeparator(s[i])) {
            pos = i;
            break;
        }
    }
    // Without separators a drive colon splits the text. The scan starts before the last character,
    // so "C:file" yields "file" but "C:" stays whole.
    if (pos == wxString::npos && end > 1) {
        for (size_t i = end - 1; i-- > 0;) {
            if (s[i] == ':') {
                pos = i;
                break;
            }
        }
    }
    // A last separator at index 1 after a leading separator means text like "\\server", which is
    // kept whole.
    if (pos == wxString::npos || (pos == 1 && IsSeparator(s[0])))
        return 0;
    return pos + 1;
}

// Whether the separator at pos belongs to the root ("\", "C:\", "\\server\").
bool IsRootSeparator(const wxString& s, size_t pos)
{
    // Walks back over a run of separators so that doubled separators are judged by where the run
    // begins.
    while (pos > 0 && IsSeparator(s[pos - 1]))
        --pos;
    if (pos == 0)
        return true;
    if (pos == 2 && IsLetter(s[0]) && s[1] == ':')
        return true;
    if (pos < 3 || !IsSeparator(s[0]) || !IsSeparator(s[1]))
        return false;
    // In a server name such as "\\srv\share" only the first separator after "srv" belongs to the
    // root.
    for (size_t i = 2; i < s.length(); ++i) {
        if (IsSeparator(s[i]))
            return i == pos;
    }
    return false;
}

}  // namespace

bool IsSeparator(wxUniChar c) { return c == '/' || c == '\\'; }

wxString FileName(const wxString& path)
{
    const size_t pos = FileNamePos(path);
    // A trailing separator that is not a root's names the folder itself, so the result is ".".
    if (!path.empty() && pos && IsSeparator(path[pos]) && !IsRootSeparator(path, pos))
        return ".";
    return path.Mid(pos);
}

Split SplitName(const wxString& path)
{
    Split split;
    split.leaf = FileName(path);
    // Rooted means a leading separator or a colon at index 1 (a drive).
    split.rooted = (!path.empty() && IsSeparator(path[0])) || (path.length() >= 2 && path[1] == ':');
    // The parent part is everything before the final component.
    wxString parent = path.Left(path.length() >= split.leaf.length() ? path.length() - split.leaf.length() : 0);
    if (split.leaf == "." && !path.empty() && IsSeparator(path.Last()))
        parent = path;
    wxString component;
    auto flush = [&] {
        // Empty components from doubled separators and "." are dropped, while ".." is kept for
        // EscapesFolder to reject.
        if (!component.empty() && component != ".")
            split.folders.push_back(component);
        component.clear();
    };
    for (wxUniChar c : parent) {
        if (IsSeparator(c))
            flush();
        else
            component += c;
    }
    flush();
    return split;
}

bool UnsafeLeaf(const wxString& leaf)
{
    // A separator inside the leaf catches a root leaf such as the "\" that FileName returns for
    // "C:\".
    if (leaf.empty() || leaf == "." || leaf == "..")
        return true;
    for (wxUniChar c : leaf) {
        if (IsSeparator(c))
            return true;
    }
    return false;
}

bool EscapesFolder(const Split& split)
{
    if (split.rooted || UnsafeLeaf(split.leaf))
        return true;
    for (const wxString& folder : split.folders) {
        // A colon anywhere in a folder name would be a drive or an alternate stream on Windows.
        if (folder == ".." || folder.Find(':') != wxNOT_FOUND)
            return true;
    }
    return false;
}

}  // namespace WindowsPath
