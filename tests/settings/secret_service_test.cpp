// The password through a real Secret Service: gnome-keyring in a private D-Bus session (see
// with_secret_service.sh), as a desktop session provides it.
#include <gtest/gtest.h>

#include <string>

#include "settings/cloud_settings.h"
#include "settings/secret_store.h"
#include "settings/tonnika_reg.h"
#include "settings_files.h"
#include "support/test_env.h"

using namespace settings_test;

namespace {

const wchar_t kKey[] = L"SOFTWARE\\Quillbrook Productions Inc.\\Larkspan";

std::wstring Retrieve(const wchar_t* key, const wchar_t* name, int length = 256)
{
    std::wstring buffer(static_cast<size_t>(length), L'?');
    if (!DeCryptAndRetrieveStringFromReg(key, name, buffer.data(), length))
        return L"<none>";
    return buffer.c_str();
}

TEST(SecretStore, StoresAndRetrievesBySettingKeyAndValueName)
{
    const std::wstring text = L"tök€n with spaces 🎵\nand a second line";
    ASSERT_NE(CryptAndStoreStringToReg(kKey, L"CloudPassword", text.c_str()), 0);
    ASSERT_NE(CryptAndStoreStringToReg(L"SOFTWARE\\Other", L"CloudPassword", L"other key"), 0);
    ASSERT_NE(CryptAndStoreStringToReg(kKey, L"OtherValue", L"other value"), 0);

    EXPECT_EQ(Retrieve(kKey, L"CloudPassword"), text);
    EXPECT_EQ(Retrieve(L"SOFTWARE\\Other", L"CloudPassword"), L"other key");
    EXPECT_EQ(Retrieve(kKey, L"OtherValue"), L"other value");
    EXPECT_EQ(Retrieve(kKey, L"NeverStored"), L"<none>");

    ASSERT_NE(CryptAndStoreStringToReg(kKey, L"CloudPassword", L"replaced"), 0);
    EXPECT_EQ(Retrieve(kKey, L"CloudPassword"), L"replaced");
}

TEST(SecretStore, ASecretIsNeverHandedBackCutShort)
{
    const std::wstring exact(255, L'a');
    ASSERT_NE(CryptAndStoreStringToReg(kKey, L"Long", exact.c_str()), 0);
    EXPECT_EQ(Retrieve(kKey, L"Long", 256), exact) << "255 characters and the NUL fit";
    const std::wstring tooLong(256, L'b');
    ASSERT_NE(CryptAndStoreStringToReg(kKey, L"Long", tooLong.c_str()), 0);
    EXPECT_EQ(Retrieve(kKey, L"Long", 256), L"<none>");
    EXPECT_EQ(Retrieve(kKey, L"Long", 257), tooLong);
}

TEST(CloudPassword, SavedToTheSecretServiceOnlyAndLoadedBack)
{
    RemoveStore();
    const std::string secret = "sl.refresh-token-kept-by-the-keyring-77c1";
    {
        LarkspanReg reg;  // a stale plain-text copy from an earlier hand edit
        ASSERT_TRUE(reg.SetValue("CloudPassword", "stale plain text"));
    }
    s_cloudSettingsLoaded = true;
    s_cloudProtocol = "Dropbox";
    s_cloudUrl = "/Radio";
    s_cloudUsername = "";
    s_cloudPassword = secret;
    SaveCloudSettings();

    const std::string stored = ReadFile(StoreFile());
    EXPECT_EQ(stored.find(secret), std::string::npos);
    EXPECT_EQ(stored.find("CloudPassword"), std::string::npos) << "the plain-text copy is gone";
    EXPECT_NE(stored.find("CloudProtocol=text:Dropbox"), std::string::npos);

    s_cloudPassword.clear();
    s_cloudSettingsLoaded = false;
    EXPECT_EQ(GetCloudPassword(), secret);
    EXPECT_EQ(GetCloudProtocol(), "Dropbox");

    // The Secret Service wins over a plain value written by hand later.
    {
        LarkspanReg reg;
        ASSERT_TRUE(reg.SetValue("CloudPassword", "hand-written"));
    }
    s_cloudSettingsLoaded = false;
    EXPECT_EQ(GetCloudPassword(), secret);
}

}  // namespace
