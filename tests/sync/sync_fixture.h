// A station for the installation and sync tests: a cloud folder served by the folder plug-in,
// media and database folders, a main window, and the settings of a private home.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "transfer/cloud_transfer.h"
#include "zip_builder.h"

namespace sync_test {

struct CloudPackage {
    std::string filename;
    std::string type;
    std::string name;
    std::string timeStamp = "2026-01-01T10:00:00Z";
};

class SyncFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts an archive with these entries into the cloud folder.
    void Publish(const std::string& filename, const std::vector<ZipItem>& items) const;
    // Writes the cloud folder's "index.xml".
    void PublishIndex(const std::vector<CloudPackage>& packages, const std::string& dbUniqueId = "station-db") const;
    std::unique_ptr<TonnikaExpress::CloudTransfer> OpenTransfer() const;

    static wxString ReadSetting(const char* name);
    static void WriteSetting(const char* name, const std::string& value);
    // What is left in the user's temporary folder (downloads must not stay or leak there).
    static std::vector<std::string> TempFolderContents();

    std::string cloud;
    std::string media;
    std::string database;
    wxFrame* frame = nullptr;
};

}  // namespace sync_test
