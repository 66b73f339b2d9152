// The fixture starts a service that libcurl reaches with TLS verification on, records the
// exact bytes of what it received, and is gone when the fixture is.
#include "tests/dropbox_service/service_fixture.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using larkspan_test::DropboxService;

// Appends each block libcurl hands over and claims all size * count bytes; returning fewer would
// make libcurl abort the transfer with a write error.
size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Result of one transfer: rc is libcurl's outcome, and status stays 0 when no response arrived.
struct Answer {
    CURLcode rc = CURLE_OK;
    long status = 0;
    std::string body;
};

// One POST as the plug-in makes it: verification on, the test CA as the only trust anchor.
Answer Post(const DropboxService& service, const std::string& route,
            const std::vector<std::string>& headerLines, const std::string& body,
            bool basicAuth = false, bool trustTestCa = true) {
    // A fresh handle per call, so nothing carries over between requests, unlike ReusedHandle
    // below.
    Answer a;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const auto& h : headerLines) headers = curl_slist_append(headers, h.c_str());
    const std::string url = service.BaseUrl() + route;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Without CAINFO libcurl falls back to its default trust store, which
    // TlsVerificationAgainstTheSystemStoreFails relies on.
    if (trustTestCa) curl_easy_setopt(curl, CURLOPT_CAINFO, service.CaPath().c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // COPYPOSTFIELDS copies the text and, with no size given, measures it up to the first NUL, so
    // bodies sent this way cannot hold NUL bytes.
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

// Empty when the answer has no string member access_token, which callers then check with
// ASSERT_FALSE or pass on as an empty bearer.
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

    // Refused requests are logged too: one token request and one download make two.
    const auto requests = service.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("/oauth2/token", requests[0].route);
    // The Authorization header libcurl built from the key and secret set by basicAuth, compared as
    // the exact text received.
    EXPECT_EQ("Basic bGFya3NwYW50ZXN0a2V5OmxhcmtzcGFuc2VjcmV0MQ==", requests[0].Header("authorization"));
    EXPECT_EQ("grant_type=refresh_token&refresh_token=test-refresh-token", requests[0].body);
    EXPECT_EQ(200, requests[0].status);
    EXPECT_EQ("Bearer " + access, requests[1].Header("Authorization"));
    EXPECT_EQ(1, requests[1].HeaderCount("Authorization"));
    bool found = false;
    // Compares whole raw lines, so a header that was re-encoded or re-spaced on the way would not
    // match.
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
        // The explicit length 4 keeps the bytes after the NUL; built from the C string alone it
        // would be just "PK".
        service.PutFile("/Shows/Monday.zip", std::string("PK\0\3", 4));
        std::string bytes;
        // Written with other case than at 228, so a match shows the store looks names up
        // regardless of case.
        ASSERT_TRUE(service.GetFile("/shows/MONDAY.ZIP", &bytes));
        EXPECT_EQ(std::string("PK\0\3", 4), bytes);
        EXPECT_TRUE(std::filesystem::exists(service.DiskPath("/Shows/Monday.zip")));
        EXPECT_FALSE(service.Exists("/Shows/Tuesday.zip"));
        service.Fault("/2/check/user", "500");
        Answer a = Post(service, "/2/check/user", {"Content-Type: application/json"}, "{}");
        EXPECT_EQ(500, a.status);
    }
    // Signal 0 only checks that the process exists; a non-zero result means the destructor ended
    // it.
    EXPECT_NE(0, kill(pid, 0)) << "the service outlived its fixture";
    // The default work folder is made by the fixture and removed with it.
    EXPECT_FALSE(std::filesystem::exists(workDir));
}

// The plug-in's way of using libcurl: one handle for every request, bodies read from a file
// through a read callback (sized, or empty and then sent chunked), downloads written to a file.
class ReusedHandle {
public:
    // The settings kept for the handle's life: POST for every request, the test CA, a 1024 bytes
    // per second floor over 3 s that ends a stalled transfer with CURLE_OPERATION_TIMEDOUT, and
    // the read callback with no file yet, which reads an empty body.
    explicit ReusedHandle(const DropboxService& service) : m_service(service), m_curl(curl_easy_init()) {
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, service.CaPath().c_str());
        curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1024L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 3L);
        curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, ReadFile);
        curl_easy_setopt(m_curl, CURLOPT_READDATA, nullptr);
    }
    ~ReusedHandle() { curl_easy_cleanup(m_curl); }

    // Trades the test refresh token for an access token with the app's key and secret, as the
    // plug-in does before anything else; `bearer` becomes the header line that carries it.
    CURLcode SignIn(std::string& bearer) {
        std::string answer;
        const std::string form = "grant_type=refresh_token&refresh_token=test-refresh-token";
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_service.options().appKey.c_str());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_service.options().appSecret.c_str());
        // The form goes as in-memory text with no file; Perform clears the credentials again
        // afterwards.
        const CURLcode rc = Perform("/oauth2/token", {}, nullptr, 0, &form, &answer);
        // Built even when the answer held no token; callers look only at rc.
        bearer = "Authorization: Bearer " + AccessToken(answer);
        return rc;
    }

    // A request whose body is `file` (sized), `text` (in memory), or empty; the answer goes
    // to `out` or, when given, into `sink`.
    CURLcode Perform(const std::string& route, const std::vector<std::string>& lines, FILE* file,
                     long long fileBytes, const std::string* text, std::string* out, FILE* sink = nullptr) {
        curl_slist* headers = nullptr;
        for (const auto& h : lines) headers = curl_slist_append(headers, h.c_str());
        const std::string url = m_service.BaseUrl() + route;
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
        // A sink takes the answer through fwrite; otherwise Collect appends it to out, which must
        // then be non-null.
        if (sink) {
            curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, fwrite);
            curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, sink);
        } else {
            curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, Collect);
            curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, out);
        }
        if (text) {
            curl_easy_setopt(m_curl, CURLOPT_COPYPOSTFIELDS, text->c_str());
        } else {
            curl_easy_setopt(m_curl, CURLOPT_READDATA, file);
            if (file) curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(fileBytes));
        }
        const CURLcode rc = curl_easy_perform(m_curl);
        // The handle is reused, so each per-request setting is undone: the header list freed at
        // 297 must not stay attached, copied POSTFIELDS would otherwise replace the read callback
        // next time, the size goes back to unknown, and SignIn's Basic credentials must not follow
        // later requests.
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(m_curl, CURLOPT_READDATA, nullptr);
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, -1L);
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, "");
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, "");
        curl_slist_free_all(headers);
        return rc;
    }
    CURL* handle() { return m_curl; }

private:
    // fread counts items, so multiplying by size gives bytes; a null file reads 0 bytes, which
    // ends the body at once.
    static size_t ReadFile(char* buffer, size_t size, size_t count, void* file) {
        return file ? fread(buffer, size, count, static_cast<FILE*>(file)) * size : 0;
    }
    const DropboxService& m_service;
    CURL* m_curl;
};

TEST(DropboxServiceFixture, ServesTheRequestPatternsOfTheDropboxPlugin) {
    DropboxService service;
    ReusedHandle curl(service);
    std::string out;
    std::string bearer;
    ASSERT_EQ(CURLE_OK, curl.SignIn(bearer));

    // 3 MiB and a byte from a file, which makes libcurl ask for "100 Continue" first
    const std::string local = service.WorkDir() + "/local.bin";
    // 3 MiB + 1 = 3145729 bytes; the pattern repeats every 251 bytes, out of step with
    // power-of-two block sizes, so a shifted or lost block changes the compared bytes.
    std::string data(3 * 1024 * 1024 + 1, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
    {
        // The deleter closes the file at the end of the block, so all bytes are flushed before the
        // file is opened again for reading.
        std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(local.c_str(), "wb"), fclose);
        fwrite(data.data(), 1, data.size(), f.get());
    }
    out.clear();
    {
        std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(local.c_str(), "rb"), fclose);
        ASSERT_EQ(CURLE_OK, curl.Perform("/2/files/upload",
                                         {bearer, "Content-Type: application/octet-stream",
                                          "Dropbox-API-Arg: {\"path\":\"/Show/a.bin\",\"mode\":\"overwrite\"}"},
                                         f.get(), static_cast<long long>(data.size()), nullptr, &out));
    }
    // The reported size must be every byte of data: 3 * 1048576 + 1.
    EXPECT_NE(std::string::npos, out.find("\"size\": 3145729")) << out;

    // an upload session: start with an empty (chunked) body, two appends, finish
    out.clear();
    ASSERT_EQ(CURLE_OK, curl.Perform("/2/files/upload_session/start",
                                     {bearer, "Dropbox-API-Arg: {\"close\":false}", "Content-Type: application/octet-stream"},
                                     nullptr, 0, nullptr, &out));
    cJSON* started = cJSON_Parse(out.c_str());
    // Assumes the answer is JSON with a string session_id; the appends and the finish need it.
    const std::string sid = cJSON_GetObjectItem(started, "session_id")->valuestring;
    cJSON_Delete(started);
    {
        // Both appends read the same FILE in turn, so the second relies on reading on from where
        // the first stopped.
        std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(local.c_str(), "rb"), fclose);
        const long long first = 2 * 1024 * 1024;
        // Two parts: 2097152 bytes at offset 0, then 3145729 - 2097152 = 1048577 bytes at offset
        // 2097152.
        const long long sizes[] = {first, static_cast<long long>(data.size()) - first};
        long long offset = 0;
        for (long long size : sizes) {
            out.clear();
            const std::string arg = "Dropbox-API-Arg: {\"cursor\":{\"session_id\":\"" + sid +
                                    "\",\"offset\":" + std::to_string(offset) + "},\"close\":false}";
            ASSERT_EQ(CURLE_OK, curl.Perform("/2/files/upload_session/append_v2",
                                             {bearer, arg, "Content-Type: application/octet-stream"},
                                             f.get(), size, nullptr, &out));
            // append_v2 answers the JSON literal null on success.
            EXPECT_EQ("null", out);
            offset += size;
        }
    }
    out.clear();
    // The finish offset is the whole length, 3145729, where the second append ended; its empty
    // body is sent chunked like the start's.
    const std::string finish = "Dropbox-API-Arg: {\"cursor\":{\"session_id\":\"" + sid + "\",\"offset\":" +
                               std::to_string(data.size()) +
                               "},\"commit\":{\"path\":\"/Show/b.bin\",\"mode\":\"overwrite\","
                               "\"autorename\":false,\"mute\":false,\"strict_conflict\":false}}";
    ASSERT_EQ(CURLE_OK, curl.Perform("/2/files/upload_session/finish",
                                     {bearer, finish, "Content-Type: application/octet-stream"},
                                     nullptr, 0, nullptr, &out));
    EXPECT_NE(std::string::npos, out.find("\"path_display\": \"/Show/b.bin\"")) << out;

    // download into a file
    const std::string back = service.WorkDir() + "/back.bin";
    {
        std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(back.c_str(), "wb"), fclose);
        // Asked for with other case than the commit path, and written straight into the file
        // through fwrite.
        ASSERT_EQ(CURLE_OK, curl.Perform("/2/files/download",
                                         {bearer, "Content-Type: text/plain; charset=utf-8",
                                          "Dropbox-API-Arg: {\"path\":\"/show/B.BIN\"}"},
                                         nullptr, 0, nullptr, nullptr, f.get()));
    }
    std::ifstream in(back, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(got == data) << "downloaded " << got.size() << " bytes";

    // one connection served them all, and the empty bodies came chunked
    long connects = 0;
    // NUM_CONNECTS counts connections newly made for the last transfer only; 0 means it reused one
    // that was already open.
    curl_easy_getinfo(curl.handle(), CURLINFO_NUM_CONNECTS, &connects);
    EXPECT_EQ(0, connects) << "the last request opened a new connection";
    const auto start = service.Requests("/2/files/upload_session/start");
    ASSERT_EQ(1u, start.size());
    // Read callback, no size and no file: the empty start body came chunked with 0 body bytes.
    EXPECT_TRUE(start[0].chunked);
    EXPECT_EQ(0u, start[0].bodyLength);
    // The 3 MiB upload at 328 is the one expected to carry this header.
    EXPECT_EQ("100-continue", service.Requests("/2/files/upload")[0].Header("Expect"));
}

TEST(DropboxServiceFixture, DroppedAndStalledDownloadsFailInLibcurl) {
    DropboxService service;
    // 200000 bytes, so the 100000 checked at 406 is half the file.
    service.PutFile("/f.bin", std::string(200000, 'x'));
    ReusedHandle curl(service);
    std::string out;
    std::string bearer;
    ASSERT_EQ(CURLE_OK, curl.SignIn(bearer));
    const std::vector<std::string> lines = {bearer,
                                            "Content-Type: text/plain; charset=utf-8",
                                            "Dropbox-API-Arg: {\"path\":\"/f.bin\"}"};
    service.Fault("/2/files/download", "drop_mid_body");
    out.clear();
    // A cut answer gives CURLE_PARTIAL_FILE; out still keeps what arrived before the cut.
    EXPECT_EQ(CURLE_PARTIAL_FILE, curl.Perform("/2/files/download", lines, nullptr, 0, nullptr, &out));
    EXPECT_EQ(100000u, out.size());
    // below 1024 bytes per second for the 3 s of the low-speed limit of this handle
    service.Fault("/2/files/download", "stall", 1, "\"seconds\": 10");
    out.clear();
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, curl.Perform("/2/files/download", lines, nullptr, 0, nullptr, &out));
    out.clear();
    // Each fault was set with count 1, so the third download succeeds, on the same handle after
    // its two failures.
    EXPECT_EQ(CURLE_OK, curl.Perform("/2/files/download", lines, nullptr, 0, nullptr, &out));
    EXPECT_EQ(200000u, out.size());
}

}  // namespace
