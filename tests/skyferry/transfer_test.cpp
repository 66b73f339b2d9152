// Uploads, downloads and deletes through the plug-in loaded with dlopen, against the local
// Dropbox service: exact header lines and bodies, names outside ASCII, progress, absent files
// and refused answers.
#include "service_test_base.h"

using namespace skyferry_test;
using larkspan_test::RecordedRequest;

namespace {

class TransferTest : public SkyferryServiceTest {};

// Keeps only the three headers whose exact lines the tests fix, in recorded order. A comparison
// therefore also checks their order and that none is repeated.
std::vector<std::string> Lines(const RecordedRequest& request)
{
    std::vector<std::string> lines;
    for (const auto& header : request.headers) {
        if (header.name == "Authorization" || header.name == "Content-Type" || header.name == "Dropbox-API-Arg")
            lines.push_back(header.line);
    }
    return lines;
}

// Rebuilds the Authorization line from the recorded value, so tests can compare whole lines
// without knowing the token the service issued.
std::string Bearer(const RecordedRequest& request)
{
    return "Authorization: " + request.Header("Authorization");
}

// True when no value is lower than the one before it, so repeated values still count. An empty or
// single-value list is true.
bool Rising(const std::vector<int>& values)
{
    for (std::size_t k = 1; k < values.size(); ++k) {
        if (values[k] < values[k - 1])
            return false;
    }
    return true;
}

}  // namespace

TEST_F(TransferTest, UploadSendsTheFileInOneRequestWithExactHeaderLines)
{
    auto plugin = LoadAndOpen();
    const std::string local = LocalDir() + "/news.zip";
    // Bytes below 0x20 in the content check that the body is sent unaltered.
    WriteFile(local, "PK\x03\x04 the archive");
    ProgressLog progress;
    // Upload returns 0 on success. progress collects each percentage the plug-in reports.
    ASSERT_EQ(plugin->Upload(Wide(local).c_str(), L"news.zip", ProgressLog::Callback, &progress), 0) << m_log.Text();

    const auto requests = ApiRequests();
    // A single request: the file goes up whole, with no probe before it.
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& upload = requests[0];
    EXPECT_EQ(upload.route, "/2/files/upload");
    // The overwrite mode is what lets the second upload of the same name replace the file below.
    EXPECT_EQ(Lines(upload), (std::vector<std::string>{Bearer(upload), "Content-Type: application/octet-stream",
                                                        R"(Dropbox-API-Arg: {"path":"/Radio/news.zip","mode":"overwrite"})"}));
    EXPECT_EQ(upload.body, "PK\x03\x04 the archive");
    // 16 is the content's length: 4 bytes of prefix plus 12 of " the archive".
    EXPECT_EQ(upload.Header("Content-Length"), "16");
    std::string stored;
    ASSERT_TRUE(Service().GetFile("/Radio/news.zip", &stored));
    EXPECT_EQ(stored, "PK\x03\x04 the archive");
    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(Rising(progress.values));
    // The last report is 100. Earlier reports may repeat but never fall.
    EXPECT_EQ(progress.values.back(), 100);

    // Overwrite: the same name again replaces the file.
    WriteFile(local, "second");
    ASSERT_EQ(plugin->Upload(Wide(local).c_str(), L"news.zip", nullptr, nullptr), 0) << m_log.Text();
    ASSERT_TRUE(Service().GetFile("/Radio/news.zip", &stored));
    EXPECT_EQ(stored, "second");
    EXPECT_NE(m_log.Text().find("Skyferry::Upload 'news.zip'"), std::string::npos);
}

TEST_F(TransferTest, NamesOutsideAsciiTravelEscapedInTheHeaderAndRawInJsonBodies)
{
    auto plugin = LoadAndOpen();
    const std::string dir = LocalDir();
    struct Case {
        std::wstring wide;        // as the host passes it
        std::string utf8;         // the name in Dropbox
        std::string headerPath;   // how the path reads in the Dropbox-API-Arg line
    };
    const Case cases[] = {
        {L"Gr\u00fc\u00dfe.zip", "Gr\xc3\xbc\xc3\x9f" "e.zip", R"(/Radio/Gr\u00fc\u00dfe.zip)"},
        {L"\U0001F3B5 Hits.zip", "\xf0\x9f\x8e\xb5 Hits.zip", R"(/Radio/\ud83c\udfb5 Hits.zip)"},
        {std::wstring(L"a") + wchar_t(0xD800) + L"b\u007f.zip", "ab\x7f.zip", R"(/Radio/ab\u007f.zip)"},
        {L"say \"hi\" \\ there.zip", "say \"hi\" \\ there.zip", R"(/Radio/say \"hi\" \\ there.zip)"},
    };
    // Each round writes the name's UTF-8 bytes into the same local file, so the stored content can
    // be checked against the stored name.
    for (const auto& c : cases) {
        Service().ResetLog();
        const std::string local = dir + "/upload.bin";
        WriteFile(local, c.utf8);
        ASSERT_EQ(plugin->Upload(Wide(local).c_str(), c.wide.c_str(), nullptr, nullptr), 0) << c.utf8 << m_log.Text();
        auto requests = ApiRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Header("Dropbox-API-Arg"), R"({"path":")" + c.headerPath + R"(","mode":"overwrite"})");
        std::string stored;
        // The service stores the name as raw UTF-8.
        ASSERT_TRUE(Service().GetFile("/Radio/" + c.utf8, &stored)) << c.utf8;
        EXPECT_EQ(stored, c.utf8);

        // Back again: the probe's JSON body carries the name as raw UTF-8.
        Service().ResetLog();
        const std::string back = dir + "/back.bin";
        ASSERT_EQ(plugin->Download(c.wide.c_str(), Wide(back).c_str(), nullptr, nullptr), 0) << m_log.Text();
        requests = ApiRequests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].route, "/2/files/get_metadata");
        // Only the quote-and-backslash case, the one name starting with 's', needs JSON escaping
        // in the body. The other names appear as raw UTF-8 bytes.
        EXPECT_NE(requests[0].body.find("/Radio/" + (c.utf8[0] == 's' ? std::string(R"(say \"hi\" \\ there.zip)") : c.utf8)),
                  std::string::npos)
            << requests[0].body;
        // The download argument carries the path alone, with no mode.
        EXPECT_EQ(requests[1].Header("Dropbox-API-Arg"), R"({"path":")" + c.headerPath + R"("})");
        EXPECT_EQ(ReadFile(back), c.utf8);
    }
}

TEST_F(TransferTest, ZeroLengthUploadIsOneEmptyRequestWithoutProgress)
{
    auto plugin = LoadAndOpen();
    const std::string local = LocalDir() + "/empty.txt";
    WriteFile(local, "");
    ProgressLog progress;
    ASSERT_EQ(plugin->Upload(Wide(local).c_str(), L"empty.txt", ProgressLog::Callback, &progress), 0) << m_log.Text();
    const auto requests = ApiRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].route, "/2/files/upload");
    // The request still goes out, with an empty body.
    EXPECT_EQ(requests[0].bodyLength, 0u);
    // Zero bytes bring no progress calls at all, not even a final 100.
    EXPECT_TRUE(progress.values.empty());
    // Preset to a non-empty value, so a GetFile that left it unchanged would not pass.
    std::string stored = "x";
    ASSERT_TRUE(Service().GetFile("/Radio/empty.txt", &stored));
    EXPECT_EQ(stored, "");
}

TEST_F(TransferTest, UploadOfAMissingLocalFileSendsNothing)
{
    auto plugin = LoadAndOpen();
    const std::string dir = LocalDir();
    EXPECT_EQ(plugin->Upload(Wide(dir + "/nothing.zip").c_str(), L"nothing.zip", nullptr, nullptr), 2);
    EXPECT_EQ(plugin->Upload(Wide(dir).c_str(), L"folder.zip", nullptr, nullptr), 2);  // a folder is no file
    // Both uploads fail before any request is sent.
    EXPECT_TRUE(ApiRequests().empty());
    const std::string log = m_log.Text();
    EXPECT_NE(log.find("Skyferry::Upload 'nothing.zip'"), std::string::npos);
    // A missing local file is logged by name but not as a failed request.
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
}

TEST_F(TransferTest, RefusedUploadsFail)
{
    auto plugin = LoadAndOpen();
    const std::string local = LocalDir() + "/f.bin";
    // 100000 bytes, so drop_mid_body has a body to cut.
    WriteFile(local, std::string(100000, 'x'));
    // Each fault is set on the upload route, and every one of them makes the upload give 2.
    for (const char* fault : {"500", "429", "not_json", "drop_mid_body"}) {
        Service().Fault("/2/files/upload", fault);
        EXPECT_EQ(plugin->Upload(Wide(local).c_str(), L"f.bin", nullptr, nullptr), 2) << fault;
    }
    EXPECT_FALSE(Service().Exists("/Radio/f.bin"));
    const std::string log = m_log.Text();
    // Together the faults must leave three kinds of line: an unexpected status, the
    // too_many_requests body and a curl failure.
    EXPECT_NE(log.find("Skyferry::ValidateReturnResponse - unexpected status response"), std::string::npos) << log;
    EXPECT_NE(log.find("too_many_requests"), std::string::npos) << log;
    EXPECT_NE(log.find("Skyferry::Upload Curl request failed: "), std::string::npos) << log;
    // The service is fine again: the next upload succeeds on the same handle.
    EXPECT_EQ(plugin->Upload(Wide(local).c_str(), L"f.bin", nullptr, nullptr), 0) << m_log.Text();
}

TEST_F(TransferTest, DownloadStreamsIntoTheLocalFileWithExactHeaderLines)
{
    auto plugin = LoadAndOpen();
    const std::string dir = LocalDir();
    const std::string source = dir + "/source.bin";
    // 3 MiB plus 17 bytes, 3145745 in all, so the size is no multiple of a power-of-two piece and
    // the last piece is short.
    MakePatternFile(source, 3 * 1024 * 1024 + 17);
    // Uploaded into a subfolder, so the remote path has two levels below the session folder.
    ASSERT_EQ(plugin->Upload(Wide(source).c_str(), L"Sub/pkg.zip", nullptr, nullptr), 0) << m_log.Text();
    Service().ResetLog();

    const std::string local = dir + "/pkg.zip";
    // The existing local content must be replaced by the download, not kept or appended to.
    WriteFile(local, "an older copy that is replaced");
    ProgressLog progress;
    ASSERT_EQ(plugin->Download(L"Sub/pkg.zip", Wide(local).c_str(), ProgressLog::Callback, &progress), 0)
        << m_log.Text();
    // Compared with the pattern file, a piece written at the wrong offset or twice shows up as a
    // difference.
    EXPECT_TRUE(SameContent(source, local));
    const auto requests = ApiRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].route, "/2/files/get_metadata");
    EXPECT_EQ(requests[0].body, R"({"path":"/Radio/Sub/pkg.zip"})");
    // The download request sends a text/plain Content-Type, and its argument holds the path alone.
    EXPECT_EQ(Lines(requests[1]),
              (std::vector<std::string>{Bearer(requests[1]), "Content-Type: text/plain; charset=utf-8",
                                        R"(Dropbox-API-Arg: {"path":"/Radio/Sub/pkg.zip"})"}));
    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(Rising(progress.values));
    EXPECT_EQ(progress.values.back(), 100);
    // Only these two entries are present, so the download leaves no other file beside its target.
    EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"pkg.zip", "source.bin"}));
    EXPECT_NE(m_log.Text().find("Skyferry::Download 'Sub/pkg.zip'"), std::string::npos);
}

TEST_F(TransferTest, DownloadWithoutALengthMakesNoProgressCalls)
{
    auto plugin = LoadAndOpen();
    Service().PutFile("/Radio/index.xml", "<index>unknown length</index>");
    // Chunked, and ended by closing the connection (then only the size in Dropbox's result
    // header tells a complete body from a cut one).
    for (const char* mode : {"\"mode\": \"chunked\"", "\"mode\": \"close\""}) {
        // Makes the service answer the next download without a Content-Length, in the way that
        // mode names.
        Service().Fault("/2/files/download", "no_length", 1, mode);
        const std::string local = LocalDir() + "/index.xml";
        ProgressLog progress;
        ASSERT_EQ(plugin->Download(L"index.xml", Wide(local).c_str(), ProgressLog::Callback, &progress), 0)
            << mode << m_log.Text();
        EXPECT_EQ(ReadFile(local), "<index>unknown length</index>");
        // Without a length no percentage can be computed, so the callback is never called even
        // though the download succeeds.
        EXPECT_TRUE(progress.values.empty());
    }
}

TEST_F(TransferTest, AbsentRemoteFileGivesOneAndLeavesTheLocalPathAlone)
{
    auto plugin = LoadAndOpen();
    const std::string dir = LocalDir();
    const std::string existing = dir + "/index.xml";
    WriteFile(existing, "local copy");
    // 1 means the remote file is absent, and the existing local file is left as it was.
    EXPECT_EQ(plugin->Download(L"never-uploaded.xml", Wide(existing).c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(plugin->Download(L"never-uploaded.xml", Wide(dir + "/new.xml").c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(ReadFile(existing), "local copy");
    // No file was created at new.xml either.
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"index.xml"});
    // Only the probes are sent: their answer stops each download before any transfer request.
    EXPECT_EQ(ApiRoutes(), (std::vector<std::string>{"/2/files/get_metadata", "/2/files/get_metadata"}));
}

TEST_F(TransferTest, RefusedOrBrokenDownloadFailsWithoutTouchingTheLocalFile)
{
    auto plugin = LoadAndOpen();
    Service().PutFile("/Radio/pkg.zip", std::string(200000, 'p'));
    const std::string dir = LocalDir();
    const std::string local = dir + "/pkg.zip";
    WriteFile(local, "previous package");
    struct Case {
        const char* route;
        const char* fault;
        std::string inLog;
    };
    // The first three rows break the transfer itself and the last breaks the probe before it.
    // inLog holds the text expected for the transfer faults.
    const Case cases[] = {
        {"/2/files/download", "500", "Skyferry::Download HTTP status 500: <html>"},
        {"/2/files/download", "429", "Skyferry::Download HTTP status 429: {"},
        {"/2/files/download", "drop_mid_body", "Skyferry::Download Curl request failed: "},
        {"/2/files/get_metadata", "503", ""},  // the probe fails: no download is tried
    };
    for (const auto& c : cases) {
        m_log.Clear();
        Service().Fault(c.route, c.fault);
        ProgressLog progress;
        EXPECT_EQ(plugin->Download(L"pkg.zip", Wide(local).c_str(), ProgressLog::Callback, &progress), 2) << c.fault;
        // The previous content survives every failure, so a failed download leaves its target
        // untouched.
        EXPECT_EQ(ReadFile(local), "previous package") << c.fault;
        // No partial file is left in the folder either.
        EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"pkg.zip"}) << c.fault;
        // The probe case has no expected log text and is skipped here.
        if (std::string(c.route) == "/2/files/download") {
            EXPECT_NE(m_log.Text().find(c.inLog), std::string::npos) << m_log.Text();
        }
    }
    // The service's own 401 for an expired token: a failure, its body in the log.
    m_log.Clear();
    // Expires the token on the service only. The plug-in still sends it and gets the 401 back.
    Service().ExpireToken();
    EXPECT_EQ(plugin->Download(L"pkg.zip", Wide(local).c_str(), nullptr, nullptr), 2);
    EXPECT_NE(m_log.Text().find("expired_access_token"), std::string::npos) << m_log.Text();
    EXPECT_EQ(ReadFile(local), "previous package");
}

TEST_F(TransferTest, DownloadOfAFolderIsAFailureNotAFile)
{
    auto plugin = LoadAndOpen();
    Service().PutFile("/Radio/Packages/a.zip", "a");
    const std::string dir = LocalDir();
    // A remote folder gives 2, and nothing is created at the local path.
    EXPECT_EQ(plugin->Download(L"Packages", Wide(dir + "/Packages").c_str(), nullptr, nullptr), 2);
    EXPECT_TRUE(FolderEntries(dir).empty());
    // The service's not_file error reaches the log.
    EXPECT_NE(m_log.Text().find("path/not_file/"), std::string::npos) << m_log.Text();
}

TEST_F(TransferTest, DeleteProbesFirstAndSkipsAnAbsentFile)
{
    auto plugin = LoadAndOpen();
    // For an absent remote file Delete gives 1 after the probe alone, with no delete request.
    EXPECT_EQ(plugin->Delete(L"gone.zip"), 1);
    EXPECT_EQ(ApiRoutes(), std::vector<std::string>{"/2/files/get_metadata"});

    Service().PutFile("/Radio/old.zip", "old");
    Service().ResetLog();
    EXPECT_EQ(plugin->Delete(L"old.zip"), 1) << m_log.Text();
    const auto requests = ApiRequests();
    // A probe, then delete_v2.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].route, "/2/files/delete_v2");
    EXPECT_EQ(requests[1].body, R"({"path":"/Radio/old.zip"})");
    // delete_v2 carries its path in the JSON body, so it has no Dropbox-API-Arg line.
    EXPECT_EQ(Lines(requests[1]), (std::vector<std::string>{Bearer(requests[1]), "Content-Type: application/json"}));
    EXPECT_FALSE(Service().Exists("/Radio/old.zip"));
    EXPECT_NE(m_log.Text().find("Skyferry::Delete 'old.zip'"), std::string::npos);

    // A failing probe does not stop the delete; a failing delete gives 0.
    Service().PutFile("/Radio/old.zip", "old");
    Service().ResetLog();
    Service().Fault("/2/files/get_metadata", "500");
    // Even with the probe failing, Delete still sends delete_v2 and gives 1.
    EXPECT_EQ(plugin->Delete(L"old.zip"), 1) << m_log.Text();
    EXPECT_EQ(ApiRoutes(), (std::vector<std::string>{"/2/files/get_metadata", "/2/files/delete_v2"}));
    Service().PutFile("/Radio/old.zip", "old");
    Service().Fault("/2/files/delete_v2", "500");
    // A refused delete_v2 gives 0, and the file stays on the service.
    EXPECT_EQ(plugin->Delete(L"old.zip"), 0);
    EXPECT_TRUE(Service().Exists("/Radio/old.zip"));
}

TEST_F(TransferTest, StalledDownloadIsAbortedByTheLowSpeedLimit)
{
    auto plugin = LoadAndOpen();
    // 300000 bytes, far more than the 1000 that the stall lets through first.
    Service().PutFile("/Radio/slow.zip", std::string(300000, 's'));
    const std::string dir = LocalDir();
    const std::string local = dir + "/slow.zip";
    WriteFile(local, "previous");
    // Below 1024 bytes per second for 30 seconds: the transfer gives up instead of hanging.
    Service().Fault("/2/files/download", "stall", 1, "\"seconds\": 45, \"after_bytes\": 1000");
    // The 45-second stall is longer than the 30-second window, so the speed limit ends the
    // transfer before the stall does.
    EXPECT_EQ(plugin->Download(L"slow.zip", Wide(local).c_str(), nullptr, nullptr), 2);
    EXPECT_NE(m_log.Text().find("Skyferry::Download Curl request failed: Timeout was reached"), std::string::npos)
        << m_log.Text();
    EXPECT_EQ(ReadFile(local), "previous");
    // The previous content is kept and no partial file is left beside it.
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"slow.zip"});
}
