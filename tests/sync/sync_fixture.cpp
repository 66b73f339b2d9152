/*
 * Builds a test station for each sync test. SetUp makes temporary cloud, media and database
 * folders. It points the cloud settings at the cloud folder through the "Folder" protocol and its
 * plug-in library. It clears the saved download and database folders and the user data folder,
 * then shows a main window. Publish and PublishIndex fill the cloud folder that the plug-in reads.
 * OpenTransfer opens a transfer on that window. TearDown destroys the window and drains events, so
 * each test starts without the previous one's window. A startup hook sends framework assertions to
 * the test framework before any test runs.
 */
#include "sync_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <wx/app.h>
#include <wx/stdpaths.h>

#include "app/user_folders.h"
#include "settings/cloud_settings.h"
#include "settings/tonnika_reg.h"
#include "support/test_env.h"
#include "transfer/plugin_file_list.h"

namespace sync_test {
namespace {

// A failed framework assertion is a failed test, not a dialog waiting for a person.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    // The failure is recorded at the asserting source file and line, not at this handler.
    ADD_FAILURE_AT(file.utf8_str().data(), line) << func.utf8_string() << ": " << cond.utf8_string() << " "
                                                  << msg.utf8_string();
}

// Initializing a namespace-scope constant runs the registration during static initialization,
// before any test.
const bool kStarted = larkspan_test::AddStartupHook([] {
    wxSetAssertHandler(FailOnAssert);
    UseProgramFolders();
});

// Only '&' and '<' are replaced, which is enough for element text. For example, "R&B" becomes
// "R&amp;B".
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

void SyncFixture::SetUp()
{
    cloud = larkspan_test::MakeTempDir("cloud");
    media = larkspan_test::MakeTempDir("media");
    database = larkspan_test::MakeTempDir("database");
    // The "Folder" protocol with the plug-in added below serves the cloud from a local directory.
    s_cloudProtocol = "Folder";
    s_cloudUrl = wxString::FromUTF8(cloud);
    s_cloudUsername.clear();
    s_cloudPassword.clear();
    s_cloudSettingsLoaded = true;
    s_cloudModulePaths.clear();
    // The plug-in is loaded from the test runtime folder, not from an installed location.
    s_cloudModulePaths.Add(wxString::FromUTF8(larkspan_test::RuntimeDir() + "/cloudfolder.so"));
    {
        // The registry object is scoped so that it is released before the rest of SetUp.
        LarkspanReg reg;
        // With no saved folders, a run has to ask for them, and the tests answer those folder
        // dialogs.
        reg.DeleteValue("DownloadFolder");
        reg.DeleteValue("DatabaseFolder");
    }
    // Clearing the user data folder removes local indexes left by an earlier test.
    std::filesystem::remove_all(std::string(wxStandardPaths::Get().GetUserDataDir().fn_str()));
    frame = new wxFrame(nullptr, wxID_ANY, "Larkspan under test");
    frame->Show();
}

void SyncFixture::TearDown()
{
    // Destroy only schedules deletion. Processing pending events and idle time lets the window
    // actually go before the next test.
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

void SyncFixture::Publish(const std::string& filename, const std::vector<ZipItem>& items) const
{
    const auto path = std::filesystem::path(cloud) / filename;
    // Archive names may include subfolders, so those are created first.
    std::filesystem::create_directories(path.parent_path());
    WriteZip(path.string(), items);
}

void SyncFixture::PublishIndex(const std::vector<CloudPackage>& packages, const std::string& dbUniqueId) const
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TonnikaPackages";
    // An empty identifier leaves the DBUniqueId attribute out entirely.
    if (!dbUniqueId.empty())
        xml += " DBUniqueId=\"" + Escape(dbUniqueId) + "\"";
    xml += ">\n";
    for (const CloudPackage& p : packages) {
        // The time stamp is written as given, without escaping, so tests can pass forms with or
        // without a zone suffix.
        xml += "  <Package>\n    <Filename>" + Escape(p.filename) + "</Filename>\n    <Type>" + Escape(p.type) +
               "</Type>\n    <Name>" + Escape(p.name) + "</Name>\n    <TimeStamp>" + p.timeStamp +
               "</TimeStamp>\n  </Package>\n";
    }
    xml += "</TonnikaPackages>\n";
    WriteFile(cloud + "/index.xml", xml);
}

std::unique_ptr<TonnikaExpress::CloudTransfer> SyncFixture::OpenTransfer() const
{
    auto transfer = TonnikaExpress::CreateCloudTransfer(frame);
    // A null result fails the test but is still returned to the caller.
    EXPECT_TRUE(transfer) << "the folder plug-in did not open " << cloud;
    return transfer;
}

wxString SyncFixture::ReadSetting(const char* name)
{
    LarkspanReg reg;
    wxString value;
    reg.ReadString(name, value);
    return value;
}

void SyncFixture::WriteSetting(const char* name, const std::string& value)
{
    LarkspanReg reg;
    reg.SetValue(name, wxString::FromUTF8(value));
}

std::vector<std::string> SyncFixture::TempFolderContents()
{
    return ListFolder(std::string(wxStandardPaths::Get().GetTempDir().fn_str()));
}

}  // namespace sync_test
