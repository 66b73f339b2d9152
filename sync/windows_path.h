// Names that come from the producer's Windows machines (playlist lines, archive entry names)
// are taken apart with Windows path rules on every platform: both the slash and the backslash
// separate components, and a drive letter with its colon may lead the name.
#pragma once

#include <vector>

#include <wx/string.h>

namespace WindowsPath {

bool IsSeparator(wxUniChar c);

// The final component, exactly as a Windows path library's filename() gives it: the text
// after the last separator; without one, the text after the last colon that is not the last
// character; "." for a name ending in a separator that is not its root; otherwise the name.
wxString FileName(const wxString& path);

// A name split into its components for placing it below a folder.
struct Split {
    bool rooted = false;                  // begins with a separator or a drive ("C:", "C:\")
    std::vector<wxString> folders;        // the parent part, empty and "." components dropped
    wxString leaf;                        // FileName() of the name
};
Split SplitName(const wxString& path);

// True for a final component that cannot name a file inside a folder: empty, ".", ".." or
// a bare root.
bool UnsafeLeaf(const wxString& leaf);

// True when the parent part would climb out of the folder it is placed in or start at a root,
// or the final component is ".", ".." or empty: such a name must never be written.
bool EscapesFolder(const Split& split);

}  // namespace WindowsPath
