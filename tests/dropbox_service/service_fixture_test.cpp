// The fixture starts a service that libcurl reaches with TLS verification on, records the
// exact bytes of what it received, and is gone when the fixture is.
#include "tests/dropbox_service/service_fixture.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using larkspan_test::DropboxService;

size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct Answer {
    CURLcode rc = CURLE_OK;
    long status = 0;
    std::string body;
};

// One POST as the plug-in makes it: verification on, the test CA as the only trust anchor.
Answer Post(const DropboxService& service, const std::string& route,
            const std::vector<std::string>& headerLines, const std::string& body,
            bool basicAuth = false, bool trustTestCa = true) {
    Answer a;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const auto& h : headerLines) headers = curl_slist_append(headers, h.c_str());
    const std::string url = service.BaseUrl() + route;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (trustTestCa) curl_easy_setopt(curl, CURLOPT_CAINFO, service.CaPath().c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    if (basicAuth) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, service.options().appKey.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, service.options().appSecret.c_str());
    }
    a.rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &a.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return a;
}

std::string AccessToken(const std::string& tokenAnswer) {
    cJSON* json = cJSON_Parse(tokenAnswer.c_str());
    const cJSON* token = cJSON_GetObjectItemCaseSensitive(json, "access_token");
    std::string out = cJSON_IsString(token) ? token->valuestring : "";
    cJSON_Delete(json);
    return out;
}

TEST(DropboxServiceFixture, RecordsTheExactRequestsOfATokenAndAnApiCall) {
    DropboxService service;
    Answer token = Post(service, "/oauth2/token", {},
                        "grant_type=refresh_token&refresh_token=test-refresh-token", true);
    ASSERT_EQ(CURLE_OK, token.rc);
    ASSERT_EQ(200, token.status) << token.body;
    const std::string access = AccessToken(token.body);
    ASSERT_FALSE(access.empty());

    // Raw UTF-8 in Dropbox-API-Arg is refused, and the log keeps the bytes as they came.
    const std::string arg = "Dropbox-API-Arg: {\"path\":\"/Caf\xC3\xA9\"}";
    Answer refused = Post(service, "/2/files/download",
                          {"Authorization: Bearer " + access, "Content-Type: text/plain; charset=utf-8", arg}, "");
    EXPECT_EQ(400, refused.status);
    EXPECT_NE(std::string::npos, refused.body.find("could not decode input as JSON")) << refused.body;

    const auto requests = service.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("/oauth2/token", requests[0].route);
    EXPECT_EQ("Basic bGFya3NwYW50ZXN0a2V5OmxhcmtzcGFuc2VjcmV0MQ==", requests[0].Header("authorization"));
    EXPECT_EQ("grant_type=refresh_token&refresh_token=test-refresh-token", requests[0].body);
    EXPECT_EQ(200, requests[0].status);
    EXPECT_EQ("Bearer " + access, requests[1].Header("Authorization"));
    EXPECT_EQ(1, requests[1].HeaderCount("Authorization"));
    bool found = false;
    for (const auto& h : requests[1].headers) found = found || h.line == arg;
    EXPECT_TRUE(found) << "the header line was not recorded byte for byte";
    EXPECT_EQ(1u, service.Requests("/2/files/download").size());
}

TEST(DropboxServiceFixture, TlsVerificationAgainstTheSystemStoreFails) {
    DropboxService service;
    Answer a = Post(service, "/2/check/user", {"Content-Type: application/json"}, "{}", false, false);
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, a.rc);
}

TEST(DropboxServiceFixture, FilesThroughTheStoreIgnoreCaseAndTheServiceStopsWithTheFixture) {
    pid_t pid = -1;
    std::string workDir;
    {
        DropboxService service;
        pid = service.Pid();
        workDir = service.WorkDir();
        service.PutFile("/Shows/Monday.zip", std::string("PK\0\3", 4));
        std::string bytes;
        ASSERT_TRUE(service.GetFile("/shows/MONDAY.ZIP", &bytes));
        EXPECT_EQ(std::string("PK\0\3", 4), bytes);
        EXPECT_TRUE(std::filesystem::exists(service.DiskPath("/Shows/Monday.zip")));
        EXPECT_FALSE(service.Exists("/Shows/Tuesday.zip"));
        service.Fault("/2/check/user", "500");
        Answer a = Post(service, "/2/check/user", {"Content-Type: application/json"}, "{}");
        EXPECT_EQ(500, a.status);
    }
    EXPECT_NE(0, kill(pid, 0)) << "the service outlived its fixture";
    EXPECT_FALSE(std::filesystem::exists(workDir));
}

}  // namespace
