// The plug-in files beside the program: "cloud*.so", matched case-sensitively, once per process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "transfer/plugin_file_list.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

TEST(PluginFileList, ListsEntriesMatchingThePatternInTheFolder)
{
    const std::string folder = larkspan_test::MakeTempDir("plugins");
    for (const char* name : {"cloudskyferry.so", "cloudfolder.so", "cloud.so", "CLOUDX.SO", "Cloudy.so",
                             "cloudz.so.1", "notcloud.so", "cloudskyferry.conf", ".cloudhidden.so"})
        std::ofstream(folder + "/" + name) << "x";
    fs::create_directory(folder + "/cloudfolder-dir.so");  // listed like a file; loading fails later

    wxArrayString paths = ListCloudModules(wxString::FromUTF8(folder.c_str()));
    std::vector<std::string> names;
    for (const wxString& path : paths) {
        EXPECT_TRUE(path.StartsWith(wxString::FromUTF8(folder.c_str()) + "/")) << path;
        names.push_back(fs::path(path.utf8_string()).filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cloud.so", "cloudfolder-dir.so", "cloudfolder.so",
                                               "cloudskyferry.so"}));
}

TEST(PluginFileList, MissingOrEmptyFolderGivesAnEmptyList)
{
    EXPECT_TRUE(ListCloudModules(wxString::FromUTF8((larkspan_test::MakeTempDir("none") + "/missing").c_str())).empty());
    EXPECT_TRUE(ListCloudModules(wxString::FromUTF8(larkspan_test::MakeTempDir("empty").c_str())).empty());
}

TEST(PluginFileList, SearchedOnceBesideTheProgram)
{
    // The test program's folder holds no plug-ins; a file added after the first search is not
    // seen until the next start.
    s_cloudModulePaths.clear();
    FindCloudModules();
    const size_t first = s_cloudModulePaths.size();
    FindCloudModules();
    EXPECT_EQ(s_cloudModulePaths.size(), first);
}

}  // namespace
