// Opening and closing sessions of the plug-in loaded with dlopen, against the local Dropbox
// service: the token request, its reuse and renewal, the account check, the folder probe and
// creation, and every export without a session.
#include <chrono>
#include <thread>

#include "service_test_base.h"

using namespace skyferry_test;
using larkspan_test::RecordedRequest;

namespace {

class SessionTest : public SkyferryServiceTest {};

// Compares whole recorded header lines, name and value as sent, so it catches spacing and spelling
// that a value looked up by name would hide. A request with no headers gives false.
bool HasLine(const RecordedRequest& request, const std::string& line)
{
    for (const auto& header : request.headers) {
        if (header.line == line)
            return true;
    }
    return false;
}

// Log lines of the plug-in (the text after "Larkspan[pid]: "), in order.
std::vector<std::string> PluginLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Walks the log one newline-ended line at a time. A last line without a newline runs to the
    // end of the text, and start = end + 1 then passes log.size() and ends the loop. An empty log
    // gives no lines.
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        // Lines without the marker are dropped. For "Larkspan[7]: Skyferry::Init" the kept text is
        // "Skyferry::Init".
        const auto at = line.find("Skyferry::");
        if (at != std::string::npos)
            lines.push_back(line.substr(at));
        start = end + 1;
    }
    return lines;
}

}  // namespace

TEST_F(SessionTest, FirstOpenGetsTokenChecksAccountAndCreatesTheFolder)
{
    auto plugin = Load();
    EXPECT_STREQ(plugin->Name(), L"Dropbox");
    const std::wstring token = Wide(Service().options().refreshToken);
    // Open returns 1 on success. Its first argument shows up in none of the request bodies checked
    // below, while the third becomes the path "/New Folder" with its space kept raw in JSON.
    ASSERT_EQ(plugin->Open(L"ignored user", token.c_str(), L"New Folder"), 1) << m_log.Text();

    const auto requests = ApiRequests();
    // A first open makes exactly these four calls in this order: the token, the account check, the
    // folder probe and, since the folder is absent, its creation.
    ASSERT_EQ(ApiRoutes(), (std::vector<std::string>{"/oauth2/token", "/2/check/user", "/2/files/get_metadata",
                                                     "/2/files/create_folder_v2"}));
    const RecordedRequest& tokenRequest = requests[0];
    // The refresh token goes in a form body, not JSON, which matches the form Content-Type checked
    // next.
    EXPECT_EQ(tokenRequest.body, "grant_type=refresh_token&refresh_token=test-refresh-token");
    EXPECT_EQ(tokenRequest.Header("Content-Type"), "application/x-www-form-urlencoded");
    // A fixed literal, so any change in how key and secret are joined or encoded fails the test.
    EXPECT_EQ(tokenRequest.Header("Authorization"),
              "Basic " + std::string("bGYnf0EcYT12FQH4r8E6LepcvckpfISyn9SwxsS2UA=="));  // key:secret

    EXPECT_EQ(requests[1].body, R"({"query":"skyferry"})");
    EXPECT_EQ(requests[2].body, R"({"path":"/New Folder"})");
    // autorename is sent as false, so the service is asked for exactly this name.
    EXPECT_EQ(requests[3].body, R"({"path":"/New Folder","autorename":false})");
    // Starts at 1 to skip the token request, the only one that carries Basic credentials.
    for (std::size_t k = 1; k < requests.size(); ++k) {
        // Bearer only: the application's Basic credentials went with the token request alone.
        EXPECT_EQ(requests[k].HeaderCount("Authorization"), 1) << requests[k].route;
        // rfind with position 0 can only match at the start, so this checks that the value begins
        // with "Bearer ".
        EXPECT_EQ(requests[k].Header("Authorization").rfind("Bearer ", 0), 0u) << requests[k].route;
        EXPECT_TRUE(HasLine(requests[k], "Content-Type: application/json")) << requests[k].route;
    }
    // The creation is checked against the service's own state, not only against the request log.
    EXPECT_TRUE(Service().Exists("/New Folder"));

    const auto lines = PluginLines(m_log.Text());
    // Guards the fixed indices below. More lines may follow.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Skyferry::Init");
    EXPECT_EQ(lines[1], "Skyferry::RequestAccessToken");
    EXPECT_EQ(lines[2], "Skyferry::RequestAccessToken successfully obtained access token");

    plugin->Close();
    plugin->Close();  // twice is harmless
    // Name still answers after the session is closed.
    EXPECT_STREQ(plugin->Name(), L"Dropbox");
}

TEST_F(SessionTest, SecondSessionReusesTheTokenAndOnlyProbesAnExistingFolder)
{
    auto plugin = Load();
    const std::wstring token = Wide(Service().options().refreshToken);
    // The first open gets the token and finds or creates the folder. Only what follows the Close
    // below is checked.
    ASSERT_EQ(plugin->Open(L"", token.c_str(), Wide(kFolder).c_str()), 1) << m_log.Text();
    plugin->Close();
    Service().ResetLog();
    // Both logs are cleared, so the second open's traffic is seen on its own.
    m_log.Clear();

    ASSERT_EQ(plugin->Open(L"someone else", token.c_str(), Wide(kFolder).c_str()), 1) << m_log.Text();
    // There is no /oauth2/token because the loaded plug-in reuses the token from the first
    // session. There is no create_folder_v2 because the probe finds the folder.
    EXPECT_EQ(ApiRoutes(), (std::vector<std::string>{"/2/check/user", "/2/files/get_metadata"}));
    const auto lines = PluginLines(m_log.Text());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Skyferry::Init");
    // This second line replaces the RequestAccessToken line of a first open.
    EXPECT_EQ(lines[1], "Skyferry::Init performing initial query");
}

TEST_F(SessionTest, TokenIsRenewedByTheFirstOperationAfterItExpires)
{
    // The 2200 ms sleep below must exceed this lifetime for the renewal to be seen.
    Service().SetTokenLifetime(2);
    auto plugin = LoadAndOpen();
    const std::string local = LocalDir() + "/index.xml";
    // The file is placed on the service directly, so no upload request enters its log.
    Service().PutFile("/Radio/index.xml", "<index/>");

    EXPECT_EQ(plugin->Download(L"index.xml", Wide(local).c_str(), nullptr, nullptr), 0) << m_log.Text();
    // Right after LoadAndOpen the token is fresh, so a download is just the probe and the
    // transfer.
    EXPECT_EQ(ApiRoutes(), (std::vector<std::string>{"/2/files/get_metadata", "/2/files/download"}));

    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    Service().ResetLog();
    EXPECT_EQ(plugin->Download(L"index.xml", Wide(local).c_str(), nullptr, nullptr), 0) << m_log.Text();
    // The renewal runs inside the operation, before its probe, and the operation still succeeds.
    EXPECT_EQ(ApiRoutes(),
              (std::vector<std::string>{"/oauth2/token", "/2/files/get_metadata", "/2/files/download"}));
}

TEST_F(SessionTest, RefreshTokenIsSentPercentEscapedAndRefusalFailsTheOpen)
{
    auto plugin = Load();
    // Mixes a space, a plus, a slash, a two-byte UTF-8 sequence and the four characters that stay
    // unescaped.
    const std::string refresh = "a b+c/\xc3\xa9~_.-";
    // The service refuses this token, so the open gives 0.
    EXPECT_EQ(plugin->Open(L"", Wide(refresh).c_str(), L"Radio"), 0);
    const auto requests = ApiRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Each byte outside the unreserved set becomes %XX in upper-case hex: space is %20, plus %2B,
    // slash %2F, and the two UTF-8 bytes %C3%A9. The characters ~_.- pass through unchanged.
    EXPECT_EQ(requests[0].body, "grant_type=refresh_token&refresh_token=a%20b%2Bc%2F%C3%A9~_.-");
    const std::string log = m_log.Text();
    EXPECT_NE(log.find("Skyferry::RequestAccessToken: "), std::string::npos) << log;
    EXPECT_NE(log.find("invalid_grant"), std::string::npos) << log;
    // The refused token itself never reaches the log, although the service's error does.
    EXPECT_EQ(log.find(refresh), std::string::npos) << log;
    plugin->Close();

    // The service refuses even the right token: every open fails until it is changed.
    Service().RefuseRefresh(true);
    const std::wstring token = Wide(Service().options().refreshToken);
    EXPECT_EQ(plugin->Open(L"", token.c_str(), L"Radio"), 0);
    // After a failed open there is no session, and Download gives 2, the same code as on a plug-in
    // that never opened.
    EXPECT_EQ(plugin->Download(L"index.xml", Wide(LocalDir() + "/x").c_str(), nullptr, nullptr), 2);
}

TEST_F(SessionTest, BadSettingsFileFailsTheOpenWithoutSendingAnything)
{
    struct Case {
        const char* what;
        std::string text;
    };
    PluginSettings wrongSecret = Settings();
    wrongSecret.appSecret = "wrongsecret1234";
    PluginSettings badKey = Settings();
    badKey.appKey = "Larkspantestkey";
    PluginSettings untrusted = Settings();
    untrusted.caBundle = "";  // the test authority is not among the system's
    // Apart from the missing case, each case differs from the working settings in a single field.
    const Case cases[] = {
        {"missing", ""},
        {"malformed key", SettingsFileText(badKey)},
        {"wrong secret", SettingsFileText(wrongSecret)},
        {"certificate not trusted", SettingsFileText(untrusted)},
    };
    for (const auto& c : cases) {
        Service().ResetLog();
        m_log.Clear();
        // Built directly rather than through Load, so each case gets its own settings text in a
        // new folder. It is destroyed at the end of each round.
        LoadedPlugin plugin(LocalDir(), c.text);
        const std::wstring token = Wide(Service().options().refreshToken);
        EXPECT_EQ(plugin.Open(L"", token.c_str(), L"Radio"), 0) << c.what;
        const std::string log = m_log.Text();
        EXPECT_EQ(log.find("wrongsecret1234"), std::string::npos) << c.what;
        EXPECT_EQ(log.find(Service().options().appSecret), std::string::npos) << c.what;
        // Only these two cases are required to send nothing. For the other two, only what the log
        // holds is checked.
        if (std::string(c.what) == "missing" || std::string(c.what) == "malformed key") {
            EXPECT_TRUE(ApiRequests().empty()) << c.what;
            EXPECT_NE(log.find("Skyferry::Init cannot use the plug-in configuration"), std::string::npos) << log;
        }
        if (std::string(c.what) == "certificate not trusted") {
            // The untrusted authority makes curl fail before any answer arrives, and the token
            // step logs that failure under this prefix.
            EXPECT_NE(log.find("Skyferry::RequestAccessToken Curl request failed: "), std::string::npos) << log;
        }
        plugin.Close();
    }
}

TEST_F(SessionTest, CheckAnswerMustMatchExactly)
{
    // A token the account check refuses fails the open at the check.
    auto plugin = Load();
    const std::wstring token = Wide(Service().options().refreshToken);
    // The account check answers with a body that is not JSON.
    Service().Fault("/2/check/user", "not_json");
    EXPECT_EQ(plugin->Open(L"", token.c_str(), L"Radio"), 0);
    EXPECT_NE(m_log.Text().find("Skyferry::Init initial query failed: "), std::string::npos) << m_log.Text();
    // The open stops at the check: no folder probe follows.
    EXPECT_EQ(ApiRoutes(), (std::vector<std::string>{"/oauth2/token", "/2/check/user"}));
    plugin->Close();
    // Close after a failed open, twice, must also be harmless.
    plugin->Close();
}

TEST_F(SessionTest, ExportsWithoutASessionTouchNothing)
{
    auto plugin = Load();
    const std::string dir = LocalDir();
    const std::string existing = dir + "/kept.txt";
    WriteFile(existing, "local");
    const std::string absent = dir + "/absent.txt";
    // Round 0 runs on a plug-in that never opened. Round 1 runs on one whose session was opened
    // and then closed.
    for (int round = 0; round < 2; ++round) {
        // Every export without a session gives 2, whether or not the local target exists.
        EXPECT_EQ(plugin->Upload(Wide(existing).c_str(), L"kept.txt", nullptr, nullptr), 2);
        EXPECT_EQ(plugin->Download(L"kept.txt", Wide(absent).c_str(), nullptr, nullptr), 2);
        EXPECT_EQ(plugin->Download(L"kept.txt", Wide(existing).c_str(), nullptr, nullptr), 2);
        EXPECT_EQ(plugin->Delete(L"kept.txt"), 2);
        plugin->Close();
        // Second round: after a session was opened and closed.
        if (round == 0) {
            const std::wstring token = Wide(Service().options().refreshToken);
            ASSERT_EQ(plugin->Open(L"", token.c_str(), L"Radio"), 1);
            plugin->Close();
            // Drops the requests of the open, so the final check covers only the calls made
            // without a session.
            Service().ResetLog();
        }
    }
    EXPECT_EQ(ReadFile(existing), "local");
    // The existing file was not overwritten and the absent one was not created.
    EXPECT_FALSE(FileExists(absent));
    EXPECT_TRUE(ApiRequests().empty());
    EXPECT_STREQ(plugin->Name(), L"Dropbox");
}

TEST_F(SessionTest, NoLogLineCarriesASecret)
{
    auto plugin = LoadAndOpen();
    const std::string local = LocalDir() + "/f.bin";
    WriteFile(local, "data");
    // Provoke every kind of logged answer: expired token, refused refresh, server errors.
    Service().ExpireToken();
    // With the token expired, the upload gives 2.
    EXPECT_EQ(plugin->Upload(Wide(local).c_str(), L"f.bin", nullptr, nullptr), 2);
    Service().Fault("*", "500");
    // A failed Delete reports 0, unlike the 2 that the other exports give.
    EXPECT_EQ(plugin->Delete(L"f.bin"), 0);
    Service().Fault("*", "not_json");
    EXPECT_EQ(plugin->Download(L"f.bin", Wide(local).c_str(), nullptr, nullptr), 2);
    // Unloads the first plug-in before the second one is loaded with a short-lived token.
    plugin.reset();

    Service().SetTokenLifetime(1);
    auto second = LoadAndOpen();
    // Outlasts the lifetime, so the upload has to renew, and the refusal set next makes that
    // renewal fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Service().RefuseRefresh(true);
    EXPECT_EQ(second->Upload(Wide(local).c_str(), L"f.bin", nullptr, nullptr), 2);

    const std::string log = m_log.Text();
    // The service's state text, which the loop below scans for every token it issued.
    const std::string state = Service().Control("state");
    EXPECT_EQ(log.find(Service().options().refreshToken), std::string::npos) << log;
    EXPECT_EQ(log.find(Service().options().appSecret), std::string::npos) << log;
    EXPECT_EQ(log.find("Bearer"), std::string::npos) << log;
    EXPECT_EQ(log.find("Authorization"), std::string::npos) << log;
    // Every access token the service ever handed out.
    for (std::size_t at = state.find("\"access_token\""); at != std::string::npos;
         at = state.find("\"access_token\"", at + 1)) {
        // Takes the first quoted string after the key's colon. For "access_token": "t1", open is
        // the quote before t1 and close the quote after it, which gives t1.
        const auto open = state.find('"', state.find(':', at) + 1);
        const auto close = state.find('"', open + 1);
        const std::string token = state.substr(open + 1, close - open - 1);
        // Stops if the extraction came out empty, so the search below always looks for a real
        // token.
        ASSERT_FALSE(token.empty());
        EXPECT_EQ(log.find(token), std::string::npos) << token;
    }
}
