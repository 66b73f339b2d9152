// The plug-in contract run against the Dropbox plug-in, each test with its own local Dropbox
// service and a copy of the plug-in configured for it.
#include <filesystem>

#include "plugin_contract.h"
#include "support/test_env.h"
#include "tests/dropbox_service/service_fixture.h"
#include "tests/skyferry/plugin_loader.h"
#include "tests/skyferry/service_test_base.h"

namespace fs = std::filesystem;

namespace larkspan_test {
namespace {

// Each instance owns its own local Dropbox service and a plug-in copy whose settings point at it,
// so no two tests share remote state.
class DropboxRemote : public ContractRemote {
public:
    // The initialiser reads m_service, which works because m_service is declared first and members
    // are constructed in declaration order.
    DropboxRemote()
        : m_plugin(skyferry_test::InstallPlugin(MakeTempDir("skyferry"),
                                                skyferry_test::SettingsFileText(skyferry_test::SettingsFor(m_service))))
    {
        m_service.PutFile("/Radio/.keep", "");  // the folder exists, empty of packages
    }
    OpenArgs Usable() override
    {
        return {L"", skyferry_test::Wide(m_service.options().refreshToken), L"Radio"};
    }
    OpenArgs Unusable() override
    {
        // The refusal stays set for the rest of this remote's life, so Unusable is called only by
        // the failed-open test.
        m_service.RefuseRefresh(true);
        return {L"", L"a-revoked-refresh-token", L"Radio"};
    }
    void Put(const std::string& name, const std::string& content) override
    {
        // create_directories lets a name with subfolders be placed.
        const std::string path = m_service.DiskPath("/Radio/" + name);
        fs::create_directories(fs::path(path).parent_path());
        skyferry_test::WriteFile(path, content);
    }
    std::optional<std::string> Get(const std::string& name) override
    {
        const std::string path = m_service.DiskPath("/Radio/" + name);
        // A missing path or a directory both read back as absent.
        if (!fs::is_regular_file(path))
            return std::nullopt;
        return skyferry_test::ReadFile(path);
    }
    std::string PluginPath() override { return m_plugin; }

private:
    DropboxService m_service;
    std::string m_plugin;
};

// The pluginPath is empty because PluginPath always returns the configured copy, which SetUp loads
// in its place.
const bool dropboxJoinsTheContract = AddContractTarget(
    {"Dropbox", "", L"Dropbox", [] { return std::make_unique<DropboxRemote>(); }});

}  // namespace
}  // namespace larkspan_test
