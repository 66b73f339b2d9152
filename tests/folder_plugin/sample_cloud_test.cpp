// The sample cloud folder made by the build, fetched through the folder plug-in as a sync run
// would: its index reads complete, and every package it lists is a zip archive that carries
// a playlist wherever its type installs one.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "index/package_index.h"
#include "plugin_library.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace larkspan_test {
namespace {

std::set<std::string> ZipEntries(const fs::path& archive)
{
    std::set<std::string> names;
    wxFFileInputStream file(archive.string());
    wxZipInputStream zip(file);
    std::unique_ptr<wxZipEntry> entry;
    while (entry.reset(zip.GetNextEntry()), entry)
        names.insert(entry->GetName(wxPATH_UNIX).utf8_string());
    EXPECT_TRUE(zip.Eof()) << archive << " was not read to its end";
    return names;
}

TEST(SampleCloud, EveryListedPackageCanBeFetchedAndUnpacked)
{
    PluginLibrary plugin(RuntimeDir() + "/cloudfolder.so");
    ASSERT_TRUE(plugin.Loaded()) << plugin.Error();
    const fs::path cloud = fs::path(BinaryDir()) / "samples" / "cloud";
    ASSERT_EQ(plugin.Open(L"", L"", cloud.wstring().c_str()), 1);
    const fs::path local = MakeTempDir("sample-sync");

    ASSERT_EQ(plugin.Download(L"index.xml", (local / "index.xml").wstring().c_str(), nullptr, nullptr), 0);
    PackageIndex index(wxString((local / "index.xml").wstring()));
    EXPECT_FALSE(index.GetDBUniqueId().empty());
    ASSERT_GE(index.size(), 5u);

    std::set<std::string> types;
    for (const PackageRecord& record : index) {
        const std::string filename = record.GetFilename().utf8_string();
        SCOPED_TRACE(filename);
        types.insert(record.GetType().utf8_string());
        const fs::path archive = local / fs::u8path(filename);
        ASSERT_EQ(plugin.Download(record.GetFilename().wc_str(), archive.wstring().c_str(), nullptr, nullptr), 0);
        const auto entries = ZipEntries(archive);
        EXPECT_FALSE(entries.empty());
        EXPECT_EQ(entries.count("playlist.m3u8"), record.GetType() == "Database Audio" || record.GetType() == "Database" ? 0u : 1u);
    }
    EXPECT_EQ(types, (std::set<std::string>{"Music", "Jingle/Adverts", "PlayList", "Custom List", "Database",
                                            "Database Audio"}));
    plugin.Close();
}

}  // namespace
}  // namespace larkspan_test
