// Which plug-ins are listed and which one a sync run gets, with real libraries built for the
// tests: the program must load one library at a time, call only what it resolved, and unload
// everything it loaded.
#include <locale>

#include "transfer/cloud_transfer.h"
#include "transfer/cloud_transfer_module.h"
#include "transfer/protocol_name_match.h"
#include "transfer_fixture.h"

using namespace TonnikaExpress;
using Strings = std::vector<std::string>;

namespace larkspan_test {
namespace {

Strings ToStrings(const wxArrayString& list)
{
    Strings out;
    for (const wxString& s : list)
        out.push_back(s.utf8_string());
    return out;
}

class PluginLoading : public TransferTest {};

TEST_F(PluginLoading, SettingsListNamesOnlyUsablePluginsInFileOrder)
{
    UsePlugins({"cloudalpha.so", "cloudnodownload.so", "cloudtwin1.so", "cloudbogus.so", "cloudnoopen.so",
                "cloudtwin2.so", "cloudnoname.so"});
    wxArrayString names;
    // The list passed in is appended to, never cleared, so "kept" stays first.
    names.Add("kept");  // the caller's list is appended to
    LogCapture log;
    GetCloudProtocolNames(names);

    // nodownload lacks download and noopen lacks open, so neither is listed; noname is never asked
    // for a name; both Twin libraries are listed.
    EXPECT_EQ(ToStrings(names), (Strings{"kept", "Alpha", "Twin", "Twin"}));
    EXPECT_EQ(PluginEvents(), (Strings{"alpha load", "alpha name", "alpha close", "alpha unload",
                                       "nodownload load", "nodownload close", "nodownload unload",
                                       "twin1 load", "twin1 name", "twin1 close", "twin1 unload",
                                       "noopen load", "noopen unload",
                                       "twin2 load", "twin2 name", "twin2 close", "twin2 unload",
                                       "noname load", "noname close", "noname unload"}));
    // The file that is no library is reported by the framework, once; missing entry points are not.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("cloudbogus.so"), wxString::npos) << log.errors[0];
}

TEST_F(PluginLoading, NothingIsLoadedWithoutPluginFiles)
{
    Configure("Alpha", "/cloud");
    wxArrayString names;
    GetCloudProtocolNames(names);
    EXPECT_TRUE(names.empty());
    // With no plug-in paths configured, no transfer is made and no library is loaded.
    EXPECT_EQ(CreateCloudTransfer(nullptr), nullptr);
    EXPECT_TRUE(PluginEvents().empty());
}

TEST_F(PluginLoading, ProtocolMatchIgnoresCaseButNotSpaces)
{
    UsePlugins({"cloudtwin2.so", "cloudalpha.so"});
    struct Case {
        const char* protocol;
        bool opened;
    };
    // Only the exact letters match, in any case; a leading or trailing space, a prefix, or an
    // empty protocol never opens.
    for (const Case& c : {Case{"Alpha", true}, Case{"aLPHA", true}, Case{"Alpha ", false}, Case{" Alpha", false},
                          Case{"Alph", false}, Case{"", false}}) {
        SCOPED_TRACE(c.protocol);
        Configure(c.protocol, "/cloud folder", "operator", "pass word");
        ClearPluginEvents();
        auto transfer = CreateCloudTransfer(nullptr);
        EXPECT_EQ(transfer != nullptr, c.opened);
        if (transfer) {
            EXPECT_EQ(transfer->GetName(), "Alpha");
        }
        transfer.reset();
        EXPECT_EQ(LoadDisciplineProblems(PluginEvents()), "");
    }
}

TEST_F(PluginLoading, OpenGetsTheStoredCredentialsAndTheEndClosesAndUnloads)
{
    UsePlugins({"cloudtwin2.so", "cloudalpha.so", "cloudtwin1.so"});
    Configure("ALPHA", "/srv/cloud", "", "");
    auto transfer = CreateCloudTransfer(nullptr);
    ASSERT_NE(transfer, nullptr);
    // twin2 is named, found not to match, closed and unloaded before alpha is loaded; alpha's open
    // gets empty user and password, shown as "||/srv/cloud".
    EXPECT_EQ(PluginEvents(), (Strings{"twin2 load", "twin2 name", "twin2 close", "twin2 unload", "alpha load",
                                       "alpha name", "alpha open ||/srv/cloud"}));
    ClearPluginEvents();
    transfer.reset();
    EXPECT_EQ(PluginEvents(), (Strings{"alpha close", "alpha unload"}));
}

TEST_F(PluginLoading, OnlyTheFirstPluginWithTheNameIsEverTried)
{
    // twin1 fails to open; twin2 would open, but is not tried.
    UsePlugins({"cloudtwin1.so", "cloudtwin2.so"});
    Configure("Twin", "/cloud");
    EXPECT_EQ(CreateCloudTransfer(nullptr), nullptr);
    // The two-argument Configure leaves user "user" and password "secret", as the open event
    // shows.
    EXPECT_EQ(PluginEvents(), (Strings{"twin1 load", "twin1 name", "twin1 open user|secret|/cloud", "twin1 close",
                                       "twin1 unload"}));

    UsePlugins({"cloudtwin2.so", "cloudtwin1.so"});
    ClearPluginEvents();
    auto transfer = CreateCloudTransfer(nullptr);
    ASSERT_NE(transfer, nullptr);
    transfer.reset();
    EXPECT_EQ(PluginEvents(), (Strings{"twin2 load", "twin2 name", "twin2 open user|secret|/cloud", "twin2 close",
                                       "twin2 unload"}));
}

TEST_F(PluginLoading, WithoutUrlOrProtocolEveryPluginIsLoadedAndUnloadedButNoneIsAsked)
{
    UsePlugins({"cloudalpha.so", "cloudnoopen.so"});
    for (auto [protocol, url] : {std::pair<const char*, const char*>{"Alpha", ""}, {"", "/cloud"}}) {
        Configure(protocol, url);
        ClearPluginEvents();
        EXPECT_EQ(CreateCloudTransfer(nullptr), nullptr);
        // With an empty URL or protocol, no plug-in is asked for its name or opened, yet each one
        // that loads is closed and unloaded.
        EXPECT_EQ(PluginEvents(),
                  (Strings{"alpha load", "alpha close", "alpha unload", "noopen load", "noopen unload"}));
    }
}

TEST_F(PluginLoading, FailedOrImpossibleOpenGivesNoTransfer)
{
    UsePlugins({"cloudopenfails.so", "cloudnoopen.so"});
    Configure("OpenFails", "/cloud");
    EXPECT_EQ(CreateCloudTransfer(nullptr), nullptr);
    EXPECT_EQ(PluginEvents(), (Strings{"openfails load", "openfails name", "openfails open user|secret|/cloud",
                                       "openfails close", "openfails unload"}));

    // Named like the setting but without open (and close): tried, never opened, nothing else called.
    Configure("noopen", "/cloud");
    ClearPluginEvents();
    EXPECT_EQ(CreateCloudTransfer(nullptr), nullptr);
    // noopen matches by name but has no open, so it is neither opened nor closed, only unloaded.
    EXPECT_EQ(PluginEvents(), (Strings{"openfails load", "openfails name", "openfails close", "openfails unload",
                                       "noopen load", "noopen name", "noopen unload"}));
}

TEST_F(PluginLoading, ModuleNamesAndUsability)
{
    struct Case {
        const char* file;
        const char* name;
        bool usable;
    };
    LogCapture log;
    for (const Case& c : {Case{"cloudalpha.so", "Alpha", true}, Case{"cloudnodownload.so", "NoDownload", false},
                          Case{"cloudnoname.so", "Unknown", false}, Case{"cloudbogus.so", "Unknown", false},
                          Case{"no-such-file.so", "Unknown", false}}) {
        SCOPED_TRACE(c.file);
        CloudTransferModule module(TestPlugin(c.file), nullptr);
        EXPECT_EQ(module.GetName(), c.name);
        EXPECT_EQ(module.IsUsable(), c.usable);
    }
    EXPECT_EQ(LoadDisciplineProblems(PluginEvents()), "");
}

TEST_F(PluginLoading, ABrokenPluginFileIsReportedEachTimeAndNothingElse)
{
    UsePlugins({"cloudbogus.so"});
    Configure("Unknown ", "/cloud");
    LogCapture log;
    wxArrayString names;
    GetCloudProtocolNames(names);
    EXPECT_EQ(CreateCloudTransfer(nullptr), nullptr);
    EXPECT_TRUE(names.empty());
    // Listing and creating a transfer each load the file once, so the framework reports it twice.
    EXPECT_EQ(log.errors.size(), 2u);
    EXPECT_TRUE(PluginEvents().empty());
}

TEST(ProtocolNameMatch, ComparesUpperCaseUnderTheGlobalLocale)
{
    EXPECT_TRUE(ProtocolNamesMatch("Dropbox", "DROPBOX"));
    EXPECT_TRUE(ProtocolNamesMatch("", ""));
    EXPECT_FALSE(ProtocolNamesMatch("Folder", "Folder "));
    EXPECT_FALSE(ProtocolNamesMatch("Folder", "Folders"));

    // The match depends on the global locale, so the previous one is saved and put back at the
    // end.
    const std::locale previous = std::locale::global(std::locale::classic());
    EXPECT_FALSE(ProtocolNamesMatch(L"Wolke Ä", L"wolke ä")) << "the classic locale knows no umlauts";
    // std::locale throws when the named locale is not installed on the machine.
    std::locale::global(std::locale("de_DE.UTF-8"));
    EXPECT_TRUE(ProtocolNamesMatch(L"Wolke Ä", L"wolke ä"));
    std::locale::global(previous);
}

}  // namespace
}  // namespace larkspan_test
