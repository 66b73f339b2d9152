// Shared ground of the tests that load the plug-in against the local Dropbox service: one
// service per test suite, a fresh plug-in load and private folder per test, the log captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "log_capture.h"
#include "plugin_loader.h"
#include "tests/dropbox_service/service_fixture.h"
#include "tests/support/files.h"

namespace skyferry_test {

// The folder the tests open their sessions on.
constexpr const char* kFolder = "Radio";

// Plug-in settings that point at the service: its host for API and content, its CA, its key
// and secret.
PluginSettings SettingsFor(const larkspan_test::DropboxService& service);

class SkyferryServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;  // removes this test's local files (big ones among them)

    static larkspan_test::DropboxService& Service() { return *s_service; }
    PluginSettings Settings() const;
    // A fresh load of the plug-in configured for the service.
    std::unique_ptr<LoadedPlugin> Load();
    // A fresh load with a session opened on kFolder; the service's request log and the
    // captured log are cleared afterwards.
    std::unique_ptr<LoadedPlugin> LoadAndOpen();
    // A new empty folder for this test's local files.
    std::string LocalDir();

    // Requests whose route is one of the plug-in's (the fixture's own control calls left out).
    std::vector<larkspan_test::RecordedRequest> ApiRequests() const;
    std::vector<std::string> ApiRoutes() const;

    LogCapture m_log;

private:
    static std::unique_ptr<larkspan_test::DropboxService> s_service;
    std::string m_testDir;
    int m_dirs = 0;
};

// File helpers.
std::wstring Wide(const std::string& utf8);
using larkspan_test::WriteFile;
using larkspan_test::ReadFile;
bool FileExists(const std::string& path);
// A file of `size` bytes whose every 8-byte word tells its own offset (mixed with `seed`), so
// a piece sent at the wrong offset or twice never compares equal. Written in pieces.
void MakePatternFile(const std::string& path, std::uint64_t size, std::uint64_t seed = 0);
// Compares two files in pieces.
bool SameContent(const std::string& a, const std::string& b);
// Names of the entries of a folder.
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace skyferry_test
