#include "service_test_base.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace skyferry_test {

namespace fs = std::filesystem;

std::unique_ptr<larkspan_test::DropboxService> SkyferryServiceTest::s_service;

void SkyferryServiceTest::SetUpTestSuite()
{
    s_service = std::make_unique<larkspan_test::DropboxService>();
}

void SkyferryServiceTest::TearDownTestSuite()
{
    s_service.reset();
}

void SkyferryServiceTest::SetUp()
{
    static std::atomic<int> counter{0};
    const char* tmp = std::getenv("TMPDIR");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_testDir = std::string(tmp && *tmp ? tmp : "/tmp") + "/skyferry-" + info->name() + "-" +
                std::to_string(getpid()) + "-" + std::to_string(counter++);
    fs::remove_all(m_testDir);
    fs::create_directories(m_testDir);
    Service().ClearFaults();
    Service().RefuseRefresh(false);
    Service().SetTokenLifetime(14400);
    Service().ResetLog();
    m_log.Clear();
}

void SkyferryServiceTest::TearDown()
{
    std::error_code ignored;
    fs::remove_all(m_testDir, ignored);
}

PluginSettings SettingsFor(const larkspan_test::DropboxService& service)
{
    PluginSettings settings;
    settings.appKey = service.options().appKey;
    settings.appSecret = service.options().appSecret;
    settings.apiHost = service.Host();
    settings.contentHost = service.Host();
    settings.caBundle = service.CaPath();
    return settings;
}

PluginSettings SkyferryServiceTest::Settings() const
{
    return SettingsFor(Service());
}

std::unique_ptr<LoadedPlugin> SkyferryServiceTest::Load()
{
    return std::make_unique<LoadedPlugin>(LocalDir(), SettingsFileText(Settings()));
}

std::unique_ptr<LoadedPlugin> SkyferryServiceTest::LoadAndOpen()
{
    auto plugin = Load();
    const std::wstring token = Wide(Service().options().refreshToken);
    if (plugin->Open(L"", token.c_str(), Wide(kFolder).c_str()) != 1)
        ADD_FAILURE() << "the session did not open:\n" << m_log.Text();
    Service().ResetLog();
    m_log.Clear();
    return plugin;
}

std::string SkyferryServiceTest::LocalDir()
{
    const std::string dir = m_testDir + "/" + std::to_string(m_dirs++);
    fs::create_directories(dir);
    return dir;
}

std::vector<larkspan_test::RecordedRequest> SkyferryServiceTest::ApiRequests() const
{
    std::vector<larkspan_test::RecordedRequest> requests;
    for (auto& request : Service().Requests()) {
        if (request.route.rfind("/__control", 0) != 0)
            requests.push_back(std::move(request));
    }
    return requests;
}

std::vector<std::string> SkyferryServiceTest::ApiRoutes() const
{
    std::vector<std::string> routes;
    for (const auto& request : ApiRequests())
        routes.push_back(request.route);
    return routes;
}

std::wstring Wide(const std::string& utf8)
{
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += static_cast<wchar_t>(cp);
        i += length;
    }
    return out;
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

void MakePatternFile(const std::string& path, std::uint64_t size, std::uint64_t seed)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::vector<std::uint64_t> words(1 << 17);  // 1 MiB
    for (std::uint64_t offset = 0; offset < size;) {
        for (std::size_t k = 0; k < words.size(); ++k)
            words[k] = (offset + 8 * k) * 0x9E3779B97F4A7C15ULL ^ seed;
        const std::uint64_t piece = std::min<std::uint64_t>(size - offset, words.size() * 8);
        ASSERT_EQ(std::fwrite(words.data(), 1, piece, file), piece);
        offset += piece;
    }
    std::fclose(file);
}

bool SameContent(const std::string& a, const std::string& b)
{
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second)
        return false;
    std::vector<char> x(1 << 20), y(1 << 20);
    while (true) {
        first.read(x.data(), x.size());
        second.read(y.data(), y.size());
        if (first.gcount() != second.gcount() || std::memcmp(x.data(), y.data(), first.gcount()) != 0)
            return false;
        if (first.gcount() == 0)
            return true;
    }
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace skyferry_test
