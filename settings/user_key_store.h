// A per-user store of named values under one key path, kept as one file per key below
// $XDG_CONFIG_HOME (default ~/.config). It offers what the program needs of a registry key:
// text, expandable text and 32-bit number values, read and written by name.
//
// The file is created with mode 0600 and every write replaces it whole (a temporary file,
// then rename), so a crash never leaves half a file behind. A file that is corrupt, truncated,
// edited by hand or not ours is read for what of it is well formed; the next write replaces it
// with a clean file.
#pragma once

#include <map>

#include <wx/string.h>

namespace Tonnika {

// The owner of a key. Only the current user's settings exist on this platform.
enum class KeyHive { CurrentUser };

class UserKeyStore {
public:
    enum ValueType { Type_None, Type_String, Type_Expand_String, Type_Dword };

    // keyPath: backslash-separated, e.g. "SOFTWARE\Vendor\Program". Nothing is touched on disk
    // until Create or a write.
    UserKeyStore(KeyHive hive, const wxString& keyPath);

    // Makes the key (its folders and an empty store file) if it does not exist.
    bool Create(bool okIfExists = true);
    bool Exists() const;

    bool HasValue(const wxString& name) const;
    ValueType GetValueType(const wxString& name) const;

    // Text and expandable text only; expandable text has its environment references
    // ($NAME, ${NAME}) expanded unless raw is set.
    bool QueryValue(const wxString& name, wxString& value, bool raw = false) const;
    // 32-bit numbers only.
    bool QueryValue(const wxString& name, long* value) const;

    bool SetValue(const wxString& name, const wxString& value);
    // Fails for numbers outside the 32-bit signed range.
    bool SetValue(const wxString& name, long value);
    bool DeleteValue(const wxString& name);

    // The file that holds this key; empty when the key path cannot name one.
    const wxString& GetStoreFile() const { return m_file; }

    struct Value {
        ValueType type = Type_None;
        wxString text;    // text and expandable text
        long number = 0;  // 32-bit numbers
    };
    using Values = std::map<wxString, Value>;

private:
    // False when there is nothing to read; replaceable then says whether a save may replace
    // what is there (no file, or one that is not ours) or must not (a file that failed to read).
    bool Load(Values& values, bool* replaceable = nullptr) const;
    bool Save(const Values& values) const;
    bool Change(const wxString& name, const Value* value);

    wxString m_file;
};

}  // namespace Tonnika
