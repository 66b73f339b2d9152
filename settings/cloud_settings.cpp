#include "settings/cloud_settings.h"

#include "settings/secret_store.h"
#include "settings/tonnika_reg.h"
#include "transfer/plugin_file_list.h"

wxString s_cloudProtocol;
wxString s_cloudUrl;
wxString s_cloudUsername;
wxString s_cloudPassword;
bool s_cloudSettingsLoaded = false;

namespace {

const wchar_t kPasswordValue[] = L"CloudPassword";
// Room for the password and its terminating NUL.
constexpr int kPasswordBufferLength = 256;

}  // namespace

void LoadCloudSettings()
{
    if (s_cloudSettingsLoaded)
        return;
    FindCloudModules();

    LarkspanReg reg;
    reg.ReadString("CloudProtocol", s_cloudProtocol);
    reg.ReadString("CloudUrl", s_cloudUrl);
    reg.ReadString("CloudUsername", s_cloudUsername);

    wchar_t password[kPasswordBufferLength] = {};
    if (DeCryptAndRetrieveStringFromReg(reg.GetKeyPath().wc_str(), kPasswordValue, password, kPasswordBufferLength))
        s_cloudPassword = password;
    else
        reg.ReadString(kPasswordValue, s_cloudPassword);  // a password stored as plain text
    s_cloudSettingsLoaded = true;
}

void SaveCloudSettings()
{
    LarkspanReg reg;
    reg.SetValue("CloudProtocol", s_cloudProtocol);
    reg.SetValue("CloudUrl", s_cloudUrl);
    reg.SetValue("CloudUsername", s_cloudUsername);

    // Once the Secret Service holds the password, a plain-text copy in the store would only be
    // a stale secret on disk.
    if (CryptAndStoreStringToReg(reg.GetKeyPath().wc_str(), kPasswordValue, s_cloudPassword.wc_str()) &&
        reg.HasValue(kPasswordValue))
        reg.DeleteValue(kPasswordValue);
}

bool IsCloudConfigured() { return !s_cloudUrl.empty() && !s_cloudProtocol.empty(); }

wxString GetCloudProtocol()
{
    LoadCloudSettings();
    return s_cloudProtocol;
}

wxString GetCloudUrl()
{
    LoadCloudSettings();
    return s_cloudUrl;
}

wxString GetCloudUsername()
{
    LoadCloudSettings();
    return s_cloudUsername;
}

wxString GetCloudPassword()
{
    LoadCloudSettings();
    return s_cloudPassword;
}
