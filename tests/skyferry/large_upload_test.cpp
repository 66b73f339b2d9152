// Uploads at and beyond the single-request limit (146800640 bytes): one request up to it, an
// upload session in chunks of exactly that size beyond it, progress once from 0 to 100 over
// the whole file. Files are generated with a pattern that tells every word's offset, so a
// chunk at a wrong offset never passes.
#include <algorithm>

#include "service_test_base.h"

using namespace skyferry_test;
using larkspan_test::RecordedRequest;

namespace {

constexpr std::uint64_t kLimit = 146800640;
constexpr std::uint64_t kMiB = 1024 * 1024;

class LargeUploadTest : public SkyferryServiceTest {};

std::string AppendArg(std::uint64_t offset, const std::string& sessionId)
{
    return R"({"cursor":{"session_id":")" + sessionId + R"(","offset":)" + std::to_string(offset) + R"(},"close":false})";
}

std::string SessionIdOf(const std::string& appendArg)
{
    const std::string key = R"("session_id":")";
    const auto at = appendArg.find(key);
    if (at == std::string::npos)
        return {};
    const auto end = appendArg.find('"', at + key.size());
    return appendArg.substr(at + key.size(), end - at - key.size());
}

// Uploads a generated file and checks the request sequence: start, appends of the given
// sizes at their offsets, finish with the whole size.
void ExpectSessionUpload(const std::vector<RecordedRequest>& requests, std::uint64_t size,
                         const std::vector<std::uint64_t>& chunks)
{
    ASSERT_EQ(requests.size(), chunks.size() + 2);
    EXPECT_EQ(requests.front().route, "/2/files/upload_session/start");
    EXPECT_EQ(requests.front().Header("Dropbox-API-Arg"), R"({"close":false})");
    EXPECT_EQ(requests.front().bodyLength, 0u);
    const std::string sessionId = SessionIdOf(requests[1].Header("Dropbox-API-Arg"));
    ASSERT_FALSE(sessionId.empty());
    std::uint64_t offset = 0;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const RecordedRequest& append = requests[k + 1];
        EXPECT_EQ(append.route, "/2/files/upload_session/append_v2");
        EXPECT_EQ(append.Header("Dropbox-API-Arg"), AppendArg(offset, sessionId));
        EXPECT_EQ(append.Header("Content-Length"), std::to_string(chunks[k]));
        EXPECT_EQ(append.bodyLength, chunks[k]);
        offset += chunks[k];
    }
    const RecordedRequest& finish = requests.back();
    EXPECT_EQ(finish.route, "/2/files/upload_session/finish");
    EXPECT_EQ(finish.Header("Dropbox-API-Arg"),
              R"({"cursor":{"session_id":")" + sessionId + R"(","offset":)" + std::to_string(size) +
                  R"(},"commit":{"path":"/Radio/big.bin","mode":"overwrite","autorename":false,"mute":false,"strict_conflict":false}})");
}

bool RisesOnceToHundred(const std::vector<int>& values)
{
    if (values.empty() || values.back() != 100 || values.front() > 1)
        return false;
    for (std::size_t k = 1; k < values.size(); ++k) {
        if (values[k] < values[k - 1])
            return false;
        if (values[k - 1] == 100 && k + 1 < values.size() && values[k] != 100)
            return false;
    }
    return true;
}

}  // namespace

TEST_F(LargeUploadTest, ExactlyTheLimitGoesInOneRequestOneByteMoreInASession)
{
    auto plugin = LoadAndOpen();
    const std::string local = LocalDir() + "/big.bin";

    MakePatternFile(local, kLimit, 1);
    ProgressLog progress;
    ASSERT_EQ(plugin->Upload(Wide(local).c_str(), L"big.bin", ProgressLog::Callback, &progress), 0) << m_log.Text();
    auto requests = ApiRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].route, "/2/files/upload");
    EXPECT_EQ(requests[0].bodyLength, kLimit);
    EXPECT_TRUE(SameContent(local, Service().DiskPath("/Radio/big.bin")));
    EXPECT_TRUE(RisesOnceToHundred(progress.values));

    Service().ResetLog();
    MakePatternFile(local, kLimit + 1, 2);
    progress.values.clear();
    ASSERT_EQ(plugin->Upload(Wide(local).c_str(), L"big.bin", ProgressLog::Callback, &progress), 0) << m_log.Text();
    ExpectSessionUpload(ApiRequests(), kLimit + 1, {kLimit, 1});
    EXPECT_TRUE(SameContent(local, Service().DiskPath("/Radio/big.bin")));
    EXPECT_TRUE(RisesOnceToHundred(progress.values));
    const std::string log = m_log.Text();
    EXPECT_NE(log.find("Skyferry::SessionUpload for 'big.bin'"), std::string::npos);
    EXPECT_NE(log.find("Skyferry::UploadSessionStart successfully obtained session_id for upload"), std::string::npos);
}

TEST_F(LargeUploadTest, ThreeHundredMebibytesGoInThreeAppends)
{
    auto plugin = LoadAndOpen();
    const std::string local = LocalDir() + "/big.bin";
    MakePatternFile(local, 300 * kMiB, 3);
    ProgressLog progress;
    ASSERT_EQ(plugin->Upload(Wide(local).c_str(), L"big.bin", ProgressLog::Callback, &progress), 0) << m_log.Text();
    ExpectSessionUpload(ApiRequests(), 300 * kMiB, {140 * kMiB, 140 * kMiB, 20 * kMiB});
    EXPECT_TRUE(SameContent(local, Service().DiskPath("/Radio/big.bin")));
    EXPECT_TRUE(RisesOnceToHundred(progress.values));
    // Across the chunks the percentage passes through the middle values, not 0..100 per chunk.
    EXPECT_NE(std::find(progress.values.begin(), progress.values.end(), 50), progress.values.end());
}

TEST_F(LargeUploadTest, AFailedAppendAbandonsTheUpload)
{
    auto plugin = LoadAndOpen();
    const std::string local = LocalDir() + "/big.bin";
    MakePatternFile(local, kLimit + 4096, 4);
    Service().Fault("/2/files/upload_session/append_v2", "500");
    EXPECT_EQ(plugin->Upload(Wide(local).c_str(), L"failed.bin", nullptr, nullptr), 2);
    EXPECT_EQ(ApiRoutes(), (std::vector<std::string>{"/2/files/upload_session/start", "/2/files/upload_session/append_v2"}));
    EXPECT_NE(m_log.Text().find("Skyferry::SessionUpload HTTP status 500"), std::string::npos) << m_log.Text();
    EXPECT_FALSE(Service().Exists("/Radio/failed.bin"));
}
