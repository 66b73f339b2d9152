/*
 * Wraps the user key store with typed reads and writes under a fixed key root, and turns framework
 * logging off for the lifetime of each store object.
 */
#include "settings/tonnika_reg.h"

#include <wx/log.h>

namespace Tonnika {

const wxString& TonnikaReg::KeyRoot()
{
    static const wxString root = "SOFTWARE\\Quillbrook Productions Inc.\\";
    return root;
}

// EnableLogging returns the previous state, which is kept so that the destructor restores it
// rather than forcing logging back on.
TonnikaReg::TonnikaReg(KeyHive hive, const wxString& appKeyName)
    : UserKeyStore(hive, KeyRoot() + appKeyName),
      m_keyPath(KeyRoot() + appKeyName),
      m_logWasEnabled(wxLog::EnableLogging(false))
{
    Create(true);
}

TonnikaReg::~TonnikaReg() { wxLog::EnableLogging(m_logWasEnabled); }

bool TonnikaReg::ReadBool(const wxString& name, bool& value)
{
    long number = 0;
    if (!QueryValue(name, &number))
        return false;
    // Any non-zero number, such as 5, reads as true.
    value = number != 0;
    return true;
}

bool TonnikaReg::ReadNumber(const wxString& name, wxInt32& value)
{
    long number = 0;
    const bool ok = QueryValue(name, &number);
    // The stored long is narrowed to 32 bits, and a failed read sets the output to 0.
    value = ok ? static_cast<wxInt32>(number) : 0;
    return ok;
}

bool TonnikaReg::ReadString(const wxString& name, wxString& value)
{
    const bool ok = QueryValue(name, value);
    if (!ok)
        value.clear();
    return ok;
}

bool TonnikaReg::WriteBool(const wxString& name, bool value) { return SetValue(name, value ? 1L : 0L); }

bool TonnikaReg::WriteNumber(const wxString& name, wxInt32 value) { return SetValue(name, static_cast<long>(value)); }

}  // namespace Tonnika

LarkspanReg::LarkspanReg() : TonnikaReg(Tonnika::KeyHive::CurrentUser, "Larkspan") {}
