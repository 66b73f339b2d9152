/*
 * Checks that PackageIndex::Save writes an exact XML layout, and that loading the saved file gives
 * back every field. Save writes the records back to front, while loading keeps the order of the
 * file. A read, write, read and write therefore restores both the original order and the original
 * bytes, and the DBUniqueId attribute is read but never written. The later tests replace an
 * existing file under a changed umask and check that no temporary file is left beside it. They
 * also check that Save returns false when it cannot create the file, and that a write which fails
 * part way leaves the previous file whole.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

#include "index/package_index.h"
#include "index_files.h"

namespace {

using index_test::ReadFile;
using index_test::WriteFile;

// Dereferences the parsed optional without a check, so only stamps that ParseTimeStamp accepts may
// be passed here.
PackageTime At(const char* text)
{
    return *ParseTimeStamp(text);
}

// The tests build paths as UTF-8 std::string, and Save and the loading constructor take a
// wxString.
wxString Path(const std::string& path)
{
    return wxString::FromUTF8(path);
}

// The records are appended as first.zip and then café.zip, but the expected text lists them in the
// opposite order. The fraction .5 of the second stamp is dropped, and a stamp with Z and one
// without a zone are both written with no zone.
TEST(SaveIndex, WritesTheExactBytes)
{
    PackageIndex index;
    index.Append(PackageRecord("first.zip", "Music", "Rock & Roll <live>", At("2023-05-01T12:34:56Z")));
    // A non-ASCII filename given as UTF-8 bytes must come out in the Filename element as the same
    // bytes.
    index.Append(PackageRecord(wxString::FromUTF8("caf\xc3\xa9.zip"), "Jingle/Adverts",
                               "line\r\nnext \"quoted\" 'x'", At("2024-12-31T23:59:59.5")));
    const std::string folder = larkspan_test::MakeTempDir("write");
    ASSERT_TRUE(index.Save(Path(folder + "/out.xml")));

    // Each Package element has two spaces of indent and its children have four, always in the
    // order TimeStamp, Name, Type, Filename, which differs from the constructor's order of
    // filename, type, name, time. In Name, & < and > become entities and CR becomes &#xD;, while
    // LF and both kinds of quote stay literal.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TonnikaPackages>\n"
        "  <Package>\n"
        "    <TimeStamp>2024-12-31T23:59:59</TimeStamp>\n"
        "    <Name>line&#xD;\nnext \"quoted\" 'x'</Name>\n"
        "    <Type>Jingle/Adverts</Type>\n"
        "    <Filename>caf\xc3\xa9.zip</Filename>\n"
        "  </Package>\n"
        "  <Package>\n"
        "    <TimeStamp>2023-05-01T12:34:56</TimeStamp>\n"
        "    <Name>Rock &amp; Roll &lt;live&gt;</Name>\n"
        "    <Type>Music</Type>\n"
        "    <Filename>first.zip</Filename>\n"
        "  </Package>\n"
        "</TonnikaPackages>\n";
    EXPECT_EQ(ReadFile(folder + "/out.xml"), expected);
}

// An index with no records still gets the declaration and a trailing newline, with the root
// written as a self-closed element.
TEST(SaveIndex, EmptyIndexIsASelfClosedRoot)
{
    const std::string folder = larkspan_test::MakeTempDir("write-empty");
    ASSERT_TRUE(PackageIndex().Save(Path(folder + "/empty.xml")));
    EXPECT_EQ(ReadFile(folder + "/empty.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TonnikaPackages/>\n");
}

// The cloud file carries a bare declaration and a DBUniqueId on its root, with no newline before
// the packages, so the first load has to handle a different header from the one Save writes.
TEST(SaveIndex, ReadWriteReadWriteReversesThenRestoresTheOrder)
{
    const std::string folder = larkspan_test::MakeTempDir("roundtrip");
    const std::string original =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TonnikaPackages>\n"
        "  <Package>\n"
        "    <TimeStamp>2023-05-01T12:34:56</TimeStamp>\n"
        "    <Name>One</Name>\n"
        "    <Type>Music</Type>\n"
        "    <Filename>1.zip</Filename>\n"
        "  </Package>\n"
        "  <Package>\n"
        "    <TimeStamp>2023-05-02T00:00:00</TimeStamp>\n"
        "    <Name>Two &amp; &lt;2&gt; &#xD;</Name>\n"
        "    <Type>Database</Type>\n"
        "    <Filename>2.zip</Filename>\n"
        "  </Package>\n"
        "</TonnikaPackages>\n";
    // Subtracting 2 from the position of the first <Package> keeps its two-space indent, and the
    // rest of the original, including the closing root tag, is copied.
    const std::string cloud = WriteFile(folder, "cloud.xml",
                                        "<?xml version=\"1.0\"?><TonnikaPackages DBUniqueId=\"db-7\">" +
                                            original.substr(original.find("<Package>") - 2));

    const PackageIndex first(Path(cloud));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.GetDBUniqueId(), "db-7");
    ASSERT_TRUE(first.Save(Path(folder + "/once.xml")));
    const std::string once = ReadFile(folder + "/once.xml");
    // Save writes back to front, so record 1 (2.zip) comes before record 0 (1.zip).
    EXPECT_LT(once.find("2.zip"), once.find("1.zip"));
    EXPECT_EQ(once.find("DBUniqueId"), std::string::npos);

    const PackageIndex second(Path(folder + "/once.xml"));
    // The file written by Save has no DBUniqueId attribute, so reading it gives an empty id.
    EXPECT_EQ(second.GetDBUniqueId(), "");
    ASSERT_EQ(second.size(), 2u);
    // Loading keeps the order of the file, so the first element in once.xml becomes record 0.
    EXPECT_EQ(second[0].GetFilename(), "2.zip");
    ASSERT_TRUE(second.Save(Path(folder + "/twice.xml")));
    // The second reversal restores the original order, and the bytes match the original exactly,
    // including &#xD; in the second Name.
    EXPECT_EQ(ReadFile(folder + "/twice.xml"), original);

    // Every field survives the trip.
    const PackageIndex third(Path(folder + "/twice.xml"));
    ASSERT_EQ(third.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(third[i].GetFilename(), first[i].GetFilename());
        EXPECT_EQ(third[i].GetType(), first[i].GetType());
        EXPECT_EQ(third[i].GetName(), first[i].GetName());
        EXPECT_EQ(third[i].GetTimeStamp(), first[i].GetTimeStamp());
    }
    // The entities and &#xD; in the second Name are decoded back to &, <, > and a carriage return.
    EXPECT_EQ(third[1].GetName(), "Two & <2> \r");
}

TEST(SaveIndex, ReplacesAnOlderFileWithoutLeavingTemporaries)
{
    const std::string folder = larkspan_test::MakeTempDir("replace");
    // The old contents are longer than the new ones, so an exact match below shows that no tail of
    // the old file survives.
    const std::string path = WriteFile(folder, "local.xml", "old contents that are longer than the new ones");
    // Only Save runs under umask 027, and the mask is restored before any assertion can end the
    // test. The expected mode is 0666 & ~027 = 0640, which is owner read and write plus group
    // read.
    const mode_t oldMask = ::umask(027);
    const bool saved = PackageIndex().Save(Path(path));
    ::umask(oldMask);
    ASSERT_TRUE(saved);
    // Permissions as a plain create under the user's umask would give them.
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TonnikaPackages/>\n");
    // The folder holds exactly one entry, the replaced file, so no temporary file remains beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

// Save returns false when the parent folder is missing, when the target is an existing directory
// (which stays a directory), and when the path is empty.
TEST(SaveIndex, FailsWhenTheFileCannotBeCreated)
{
    const std::string folder = larkspan_test::MakeTempDir("nofolder");
    EXPECT_FALSE(PackageIndex().Save(Path(folder + "/missing/local.xml")));
    std::filesystem::create_directory(folder + "/a-folder");
    EXPECT_FALSE(PackageIndex().Save(Path(folder + "/a-folder")));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/a-folder"));
    EXPECT_FALSE(PackageIndex().Save(wxString()));
}

// A disk that fills up in the middle of the write: the file size limit makes the write fail
// part way, as a full disk does.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first, because its default action ends the process when the limit is
    // passed. With the signal ignored, the write that crosses the limit fails with an error
    // instead. Only the soft limit is lowered, and the hard limit is copied unchanged.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit before the signal handler, the reverse of the constructor's order.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // The limits in force before the constructor ran, put back by the destructor.
    rlimit m_old{};
    // The SIGXFSZ handler that was in force before the constructor ran.
    void (*m_oldHandler)(int);
};

// The index of 2000 records is far larger than the 4096-byte limit, so Save must fail part way
// through its output. The file saved before must stay byte for byte the same and must still load
// as one record.
TEST(SaveIndex, AFailedWriteKeepsThePreviousIndexWhole)
{
    const std::string folder = larkspan_test::MakeTempDir("fulldisk");
    PackageIndex previous;
    previous.Append(PackageRecord("kept.zip", "Music", "Kept", At("2023-05-01T12:34:56")));
    const std::string path = folder + "/local.xml";
    ASSERT_TRUE(previous.Save(Path(path)));
    const std::string before = ReadFile(path);

    PackageIndex bigger;
    for (int i = 0; i < 2000; ++i)
        bigger.Append(PackageRecord(wxString::Format("p%d.zip", i), "Music", "N", At("2023-05-01T12:34:56")));
    {
        // The limit lives only inside this block, so it is lifted before the file is read back
        // below.
        FileSizeLimit limit(4096);
        EXPECT_FALSE(bigger.Save(Path(path)));
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "a partial temporary file was left behind";
    EXPECT_EQ(PackageIndex(Path(path)).size(), 1u);
}

}  // namespace
