// The cloud settings in memory and their load and save, with no Secret Service on the session
// (the test's bus address leads nowhere): the password then lives in memory only.
#include <gtest/gtest.h>

#include "settings/cloud_settings.h"
#include "settings/secret_store.h"
#include "settings/tonnika_reg.h"
#include "settings_files.h"
#include "support/test_env.h"

using namespace settings_test;

namespace {

void ForgetLoadedSettings()
{
    s_cloudProtocol.clear();
    s_cloudUrl.clear();
    s_cloudUsername.clear();
    s_cloudPassword.clear();
    s_cloudSettingsLoaded = false;
}

class CloudSettingsWithoutSecretService : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveStore();
        ForgetLoadedSettings();
    }
};

TEST_F(CloudSettingsWithoutSecretService, FirstStartHasNothingConfigured)
{
    EXPECT_EQ(GetCloudProtocol(), "");
    EXPECT_EQ(GetCloudUrl(), "");
    EXPECT_EQ(GetCloudUsername(), "");
    EXPECT_EQ(GetCloudPassword(), "");
    EXPECT_TRUE(s_cloudSettingsLoaded);
    EXPECT_FALSE(IsCloudConfigured());
    EXPECT_EQ(Mode(StoreFile()), 0600u) << "the first load creates the store";
}

TEST_F(CloudSettingsWithoutSecretService, ConfiguredNeedsBothUrlAndProtocol)
{
    struct Case {
        const char* protocol;
        const char* url;
        bool configured;
    } cases[] = {{"", "", false}, {"Dropbox", "", false}, {"", "/Radio", false}, {"Dropbox", "/Radio", true}};
    for (const Case& c : cases) {
        s_cloudProtocol = c.protocol;
        s_cloudUrl = c.url;
        EXPECT_EQ(IsCloudConfigured(), c.configured) << c.protocol << " " << c.url;
    }
}

TEST_F(CloudSettingsWithoutSecretService, SavedValuesLoadBackAndAPlainTextPasswordIsRead)
{
    s_cloudProtocol = "Dropbox";
    s_cloudUrl = wxString::FromUTF8("/Radio Sjöström");
    s_cloudUsername = " operator ";
    s_cloudPassword = "in-memory-only";
    SaveCloudSettings();
    {
        LarkspanReg reg;  // a password written by hand in the clear
        ASSERT_TRUE(reg.SetValue("CloudPassword", "hand-written password"));
    }

    ForgetLoadedSettings();
    LoadCloudSettings();
    EXPECT_EQ(s_cloudProtocol, "Dropbox");
    EXPECT_EQ(s_cloudUrl, wxString::FromUTF8("/Radio Sjöström"));
    EXPECT_EQ(s_cloudUsername, " operator ");
    EXPECT_EQ(s_cloudPassword, "hand-written password");
    EXPECT_TRUE(IsCloudConfigured());
}

TEST_F(CloudSettingsWithoutSecretService, PasswordNeverReachesTheDisk)
{
    const std::string secret = "refresh-token-that-must-stay-off-disk-4f9a";
    LoadCloudSettings();  // as at start-up, before the dialog saves
    s_cloudProtocol = "Dropbox";
    s_cloudUrl = "/Radio";
    s_cloudPassword = secret;
    SaveCloudSettings();
    EXPECT_EQ(GetCloudPassword(), secret) << "kept in memory for the rest of the process";

    EXPECT_NE(ReadFile(StoreFile()).find("CloudUrl=text:/Radio"), std::string::npos);
    EXPECT_FALSE(AnyFileContains(larkspan_test::TestHome(), secret));

    ForgetLoadedSettings();
    EXPECT_EQ(GetCloudPassword(), "") << "a restart without a Secret Service has no password";
}

TEST_F(CloudSettingsWithoutSecretService, LoadRunsOncePerProcess)
{
    LoadCloudSettings();
    {
        LarkspanReg reg;
        ASSERT_TRUE(reg.SetValue("CloudUrl", "/changed by hand"));
    }
    EXPECT_EQ(GetCloudUrl(), "") << "memory stays authoritative until the next start";
}

TEST(SecretStoreWithoutService, BothCallsReportNothingStored)
{
    wchar_t buffer[16] = L"untouched";
    EXPECT_EQ(CryptAndStoreStringToReg(L"SOFTWARE\\Test", L"CloudPassword", L"secret"), 0);
    EXPECT_EQ(DeCryptAndRetrieveStringFromReg(L"SOFTWARE\\Test", L"CloudPassword", buffer, 16), 0);
    EXPECT_EQ(std::wstring(buffer), L"untouched");
}

}  // namespace
