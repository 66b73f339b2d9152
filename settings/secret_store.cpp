/*
 * Stores and looks up settings secrets through libsecret's synchronous password calls, using one
 * schema whose two string attributes are the store key path and the value name. Wide strings are
 * converted to UTF-8 on the way in and back to wide text on the way out. The GError and the
 * returned secret are held by unique_ptr deleters, so every return path frees them.
 */
#include "settings/secret_store.h"

#include <cwchar>
#include <memory>

#include <libsecret/secret.h>
#include <wx/string.h>

namespace {

const SecretSchema* SettingsSchema()
{
    // Static so that each call passes the same schema; the entry with a null name ends the
    // attribute list.
    static const SecretSchema schema = {
        "com.quillbrook.Larkspan.Setting",
        SECRET_SCHEMA_NONE,
        {
            {"key-path", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"value-name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct SecretFree {
    void operator()(gchar* s) const { secret_password_free(s); }
};

std::string Utf8(const wchar_t* text) { return std::string(wxString(text ? text : L"").utf8_str()); }

}  // namespace

int CryptAndStoreStringToReg(const wchar_t* keyPath, const wchar_t* valueName, const wchar_t* clearText)
{
    if (!keyPath || !valueName || !clearText)
        return 0;
    const wxString text(clearText);
    const std::string secret(text.utf8_str());
    if (secret.empty() && !text.empty())
        return 0;  // not representable as UTF-8
    const std::string key = Utf8(keyPath), name = Utf8(valueName);
    const std::string label = "Vorn Tonnika Larkspan " + name;

    GError* raw = nullptr;
    const gboolean stored =
        secret_password_store_sync(SettingsSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                   nullptr, &raw, "key-path", key.c_str(), "value-name", name.c_str(), nullptr);
    std::unique_ptr<GError, ErrorFree> error(raw);
    // Success needs both a true return and no error set; a set error fails the call even when the
    // return is true.
    return stored && !error ? 1 : 0;
}

int DeCryptAndRetrieveStringFromReg(const wchar_t* keyPath, const wchar_t* valueName, wchar_t* buffer, int length)
{
    if (!keyPath || !valueName || !buffer || length <= 0)
        return 0;
    const std::string key = Utf8(keyPath), name = Utf8(valueName);

    GError* raw = nullptr;
    std::unique_ptr<gchar, SecretFree> secret(secret_password_lookup_sync(
        SettingsSchema(), nullptr, &raw, "key-path", key.c_str(), "value-name", name.c_str(), nullptr));
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (error || !secret)
        return 0;

    const wxString text = wxString::FromUTF8(secret.get());
    // FromUTF8 gives empty text for bytes that are not valid UTF-8, so an empty result from a
    // non-empty secret counts as failure.
    if (text.empty() && secret.get()[0] != '\0')
        return 0;
    const std::wstring wide = text.ToStdWstring();
    // Room is needed for the terminator: with length 256, a secret of at most 255 characters is
    // copied, and a longer one fails without touching buffer.
    if (wide.size() + 1 > static_cast<size_t>(length))
        return 0;
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    return 1;
}
