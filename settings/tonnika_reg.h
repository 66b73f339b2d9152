// The program's settings store: named values under one key of the current user's settings,
// SOFTWARE\Quillbrook Productions Inc.\<application key>. Store objects are short-lived; while
// one exists the framework's logging is off on this thread, so failed reads and writes stay
// silent. Text is written with the inherited SetValue(name, text).
#pragma once

#include <wx/defs.h>
#include <wx/string.h>

#include "settings/user_key_store.h"

namespace Tonnika {

class TonnikaReg : public UserKeyStore {
public:
    // Opens (and creates, if missing) the key root + appKeyName under the hive.
    TonnikaReg(KeyHive hive, const wxString& appKeyName);
    ~TonnikaReg();

    TonnikaReg(const TonnikaReg&) = delete;
    TonnikaReg& operator=(const TonnikaReg&) = delete;

    // On failure the output is left unchanged. True when the stored number is not 0.
    virtual bool ReadBool(const wxString& name, bool& value);
    // On failure the output is 0.
    virtual bool ReadNumber(const wxString& name, wxInt32& value);
    // On failure the output is empty. Expandable text comes back expanded.
    virtual bool ReadString(const wxString& name, wxString& value);
    // Stored as the number 1 or 0.
    virtual bool WriteBool(const wxString& name, bool value);
    virtual bool WriteNumber(const wxString& name, wxInt32 value);

    using UserKeyStore::SetValue;

    // The key path without the hive, as the Secret Service attributes name it.
    const wxString& GetKeyPath() const { return m_keyPath; }

    static const wxString& KeyRoot();

protected:
    wxString m_keyPath;
    bool m_logWasEnabled;
};

}  // namespace Tonnika

// The store of this program: the key named "Larkspan".
class LarkspanReg : public Tonnika::TonnikaReg {
public:
    LarkspanReg();
};
