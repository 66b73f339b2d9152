// Whole sync runs as the operator sees them, with the Dropbox plug-in against the local Dropbox
// service: the program's main window and its Sync button, the plug-in picked by protocol name
// from a private plug-in folder, every dialog answered, the files installed and the requests
// that reached the service checked line by line.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stdpaths.h>

#include "app/larkspan.h"
#include "app/startup.h"
#include "index/package_index.h"
#include "settings/cloud_settings.h"
#include "settings/tonnika_reg.h"
#include "support/test_env.h"
#include "tests/dropbox_service/service_fixture.h"
#include "tests/skyferry/plugin_loader.h"
#include "tests/skyferry/service_test_base.h"
#include "tests/sync/dialog_expectations.h"
#include "tests/sync/zip_builder.h"
#include "transfer/plugin_file_list.h"

using larkspan_test::DropboxService;
using larkspan_test::RecordedRequest;
using namespace sync_test;
namespace fs = std::filesystem;

namespace {

// The Dropbox folder of the station, as the operator types it into the URL setting.
const char kFolder[] = "Station Feed";

const long kError = wxOK | wxICON_ERROR;
const long kInformation = wxOK | wxICON_INFORMATION;

ExpectMessage Completed()
{
    return ExpectMessage("Synchronization completed, all packages successfully updated", kInformation, wxID_OK,
                         "Vorn Tonnika Express");
}

// One line per request: the route and its argument (the JSON body of an RPC, the
// Dropbox-API-Arg of a download, the form of the token request).
std::string Summary(const RecordedRequest& request)
{
    if (request.route == "/2/files/download")
        return request.route + " " + request.Header("Dropbox-API-Arg");
    return request.route + " " + request.body;
}

class DropboxSyncTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Kept out of the temporary folder, which the runs must leave empty.
        DropboxService::Options options;
        options.workDir = larkspan_test::MakeTempDir("dropbox");
        s_service = std::make_unique<DropboxService>(options);
    }
    static void TearDownTestSuite()
    {
        const std::string workDir = s_service->WorkDir();
        s_service.reset();
        std::error_code ignored;
        fs::remove_all(workDir, ignored);
    }

    void SetUp() override
    {
        Service().ClearFaults();
        Service().RefuseRefresh(false);

        // The plug-in folder of this test: a fresh copy of each plug-in (so no access token
        // of an earlier test is kept), the Dropbox one configured for the service and its CA.
        const std::string plugins = larkspan_test::MakeTempDir("plugins");
        skyferry_test::InstallPlugin(plugins, skyferry_test::SettingsFileText(skyferry_test::SettingsFor(Service())),
                                     larkspan_test::RuntimeDir() + "/cloudskyferry.so");
        fs::copy_file(larkspan_test::RuntimeDir() + "/cloudfolder.so", plugins + "/cloudfolder.so");
        s_cloudModulePaths = ListCloudModules(wxString::FromUTF8(plugins));
        ASSERT_EQ(s_cloudModulePaths.size(), 2u);

        // The settings the operator entered; start-up finds them loaded already.
        s_cloudProtocol = "Dropbox";
        s_cloudUrl = kFolder;
        s_cloudUsername.clear();
        s_cloudPassword = wxString::FromUTF8(Service().options().refreshToken);
        s_cloudSettingsLoaded = true;

        media = larkspan_test::MakeTempDir("media");
        database = larkspan_test::MakeTempDir("database");
        {
            LarkspanReg reg;
            reg.DeleteValue("DownloadFolder");
            reg.DeleteValue("DatabaseFolder");
        }
        fs::remove_all(CacheFolder());
        fs::remove_all(Service().RootDir() + "/" + kFolder);
        Service().ResetLog();

        window = StartLarkspan(*wxTheApp);
    }

    void TearDown() override
    {
        if (!window)
            return;
        window->Destroy();
        wxTheApp->Yield(true);
    }

    static DropboxService& Service() { return *s_service; }
    static std::string Cloud(const std::string& name) { return Service().RootDir() + "/" + kFolder + "/" + name; }
    static std::string CacheFolder() { return std::string(wxStandardPaths::Get().GetUserDataDir().fn_str()); }

    // Seeds the Dropbox folder with the station's index and two packages.
    static void PublishStation()
    {
        fs::create_directories(Cloud(""));
        WriteZip(Cloud("rock.zip"),
                 {{"Rock/anthem.mp3", "anthem audio"},
                  {"Rock/Night/ballad.mp3", "ballad audio"},
                  {"playlist.m3u8", "#EXTM3U\r\n#EXTINF:215,Anthem\r\nC:\\Playout\\Rock\\anthem.mp3\r\n"
                                    "D:\\Playout\\Rock\\Night\\ballad.mp3\r\n"}});
        WriteZip(Cloud("db.zip"), {{"station.db", "database pages"}});
        WriteFile(Cloud("index.xml"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TonnikaPackages DBUniqueId=\"station-db\">\n"
                  "  <Package>\n    <Filename>rock.zip</Filename>\n    <Type>Music</Type>\n    <Name>Rock</Name>\n"
                  "    <TimeStamp>2026-01-01T10:00:00Z</TimeStamp>\n  </Package>\n"
                  "  <Package>\n    <Filename>db.zip</Filename>\n    <Type>Database</Type>\n"
                  "    <Name>Station DB</Name>\n    <TimeStamp>2026-01-02T10:00:00Z</TimeStamp>\n  </Package>\n"
                  "</TonnikaPackages>\n");
    }

    // The operator presses Sync.
    void PressSync()
    {
        auto* sync = dynamic_cast<wxButton*>(window->FindWindow("button"));
        ASSERT_NE(sync, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, sync->GetId());
        click.SetEventObject(sync);
        sync->ProcessWindowEvent(click);
    }

    // The requests of the plug-in since the log was last reset (the fixture's own left out).
    static std::vector<RecordedRequest> ApiRequests()
    {
        std::vector<RecordedRequest> requests;
        for (auto& request : Service().Requests()) {
            if (request.route.rfind("/__control", 0) != 0)
                requests.push_back(std::move(request));
        }
        return requests;
    }

    std::vector<std::string> LocalIndexNames() const
    {
        std::vector<std::string> names;
        for (const PackageRecord& record : PackageIndex(wxString::FromUTF8(CacheFolder() + "/station-db.xml")))
            names.push_back(record.GetFilename().utf8_string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<std::string> TempFolderContents()
    {
        return ListFolder(std::string(wxStandardPaths::Get().GetTempDir().fn_str()));
    }

    Larkspan* window = nullptr;
    std::string media;
    std::string database;

private:
    static std::unique_ptr<DropboxService> s_service;
};

std::unique_ptr<DropboxService> DropboxSyncTest::s_service;

TEST_F(DropboxSyncTest, FirstRunInstallsFromDropboxAndTheSecondFindsNothingNew)
{
    PublishStation();
    ExpectPackageList list({"Rock", "Station DB"});
    WithDialogs([&] { PressSync(); }, list,
                ExpectFolder(wxString::FromUTF8(media)).Prompt("Select folder where media is to be stored"),
                ExpectFolder(wxString::FromUTF8(database)).Prompt("Select folder where database is to be stored"),
                Completed());
    EXPECT_EQ(*list.Shown(), (std::vector<std::string>{"Rock", "Station DB"}));

    EXPECT_EQ(ListFolder(media), (std::vector<std::string>{"anthem.mp3", "ballad.mp3", "playlist.m3u8"}));
    EXPECT_EQ(ReadFile(media + "/anthem.mp3"), "anthem audio");
    EXPECT_EQ(ReadFile(media + "/ballad.mp3"), "ballad audio");
    EXPECT_EQ(ReadFile(media + "/playlist.m3u8"), "#EXTM3U\r\n#EXTINF:215,Anthem\r\nanthem.mp3\r\nballad.mp3\r\n");
    EXPECT_EQ(ListFolder(database), std::vector<std::string>{"station.db"});
    EXPECT_EQ(ReadFile(database + "/station.db"), "database pages");
    EXPECT_EQ(LocalIndexNames(), (std::vector<std::string>{"db.zip", "rock.zip"}));
    EXPECT_TRUE(TempFolderContents().empty()) << "downloads leave nothing in the temporary folder";

    // The session: token, account check, folder probe; then for each file a probe and the download.
    const auto requests = ApiRequests();
    std::vector<std::string> summaries;
    for (const RecordedRequest& request : requests)
        summaries.push_back(Summary(request));
    const std::string folder = std::string("/") + kFolder;
    EXPECT_EQ(summaries, (std::vector<std::string>{
                             "/oauth2/token grant_type=refresh_token&refresh_token=" + Service().options().refreshToken,
                             R"(/2/check/user {"query":"skyferry"})",
                             R"(/2/files/get_metadata {"path":")" + folder + R"("})",
                             R"(/2/files/get_metadata {"path":")" + folder + R"(/index.xml"})",
                             R"(/2/files/download {"path":")" + folder + R"(/index.xml"})",
                             R"(/2/files/get_metadata {"path":")" + folder + R"(/rock.zip"})",
                             R"(/2/files/download {"path":")" + folder + R"(/rock.zip"})",
                             R"(/2/files/get_metadata {"path":")" + folder + R"(/db.zip"})",
                             R"(/2/files/download {"path":")" + folder + R"(/db.zip"})",
                         }));
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.status, 200) << request.route;
        EXPECT_EQ(request.method, "POST") << request.route;
        EXPECT_EQ(request.HeaderCount("Authorization"), 1) << request.route;
    }
    ASSERT_FALSE(requests.empty());
    // The application's credentials go with the token request only; the rest carry the token.
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic bGFya3NwYW50ZXN0a2V5OmxhcmtzcGFuc2VjcmV0MQ==");
    for (std::size_t k = 1; k < requests.size(); ++k)
        EXPECT_EQ(requests[k].Header("Authorization").rfind("Bearer ", 0), 0u) << requests[k].route;

    // Nothing changed in Dropbox: the next run fetches the index only and has nothing to offer.
    Service().ResetLog();
    WithDialogs([&] { PressSync(); },
                ExpectMessage("No new packages available for download from the cloud", kInformation));
    std::vector<std::string> downloads;
    for (const RecordedRequest& request : ApiRequests()) {
        if (request.route == "/2/files/download")
            downloads.push_back(request.Header("Dropbox-API-Arg"));
    }
    EXPECT_EQ(downloads, std::vector<std::string>{R"({"path":")" + folder + R"(/index.xml"})"});
    EXPECT_EQ(LocalIndexNames(), (std::vector<std::string>{"db.zip", "rock.zip"}));
}

TEST_F(DropboxSyncTest, RefusedRefreshTokenMeansNoTransferEngine)
{
    PublishStation();
    Service().RefuseRefresh(true);
    WithDialogs([&] { PressSync(); }, ExpectMessage("Fatal error, unable to create cloud transfer engine", kError));

    const auto requests = ApiRequests();
    ASSERT_EQ(requests.size(), 1u) << "nothing is asked of Dropbox without an access token";
    EXPECT_EQ(requests[0].route, "/oauth2/token");
    EXPECT_EQ(requests[0].status, 400);
    EXPECT_TRUE(ListFolder(media).empty());
    EXPECT_TRUE(ListFolder(database).empty());
    EXPECT_FALSE(fs::exists(CacheFolder() + "/station-db.xml"));
    EXPECT_TRUE(TempFolderContents().empty());
}

}  // namespace
