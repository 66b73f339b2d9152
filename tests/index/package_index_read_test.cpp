/*
 * Checks how PackageIndex reads an index file and how its lookups behave. Each ReadCase is written
 * to a fresh temporary file and read back, and Describe flattens every record to
 * filename|type|name|time so a whole result compares as a vector of strings. The cases fix which
 * packages are kept (all four fields present and non-empty, a real time from 1970 on, fields not
 * repeated except an empty one later filled), how text and declared encodings are decoded, and
 * which documents are refused outright. The remaining tests build indexes in memory with Append
 * and AddOrReplace and check FindByFilename with duplicate filenames, and the validity flag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/package_index.h"
#include "index_files.h"

namespace {

// One record as text, so a table can list what a file must give.
std::string Describe(const PackageRecord& r)
{
    // The string fields are joined as wxString and converted to UTF-8 once, so non-ASCII text
    // matches the UTF-8 bytes in the table; the time is formatted separately by FormatTimeStamp.
    return (r.GetFilename() + "|" + r.GetType() + "|" + r.GetName() + "|").utf8_string() +
           FormatTimeStamp(r.GetTimeStamp());
}

// Records come out in iteration order, so each table entry also fixes the order in which packages
// are kept.
std::vector<std::string> Describe(const PackageIndex& index)
{
    std::vector<std::string> out;
    for (const PackageRecord& r : index)
        out.push_back(Describe(r));
    return out;
}

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string Package(const std::string& inner)
{
    return "<Package>" + inner + "</Package>";
}

// The TimeStamp here ends in Z, but kA expects it without, so this also checks that a trailing Z
// is accepted and not reproduced by FormatTimeStamp.
const std::string kGoodInner =
    "<Filename>a.zip</Filename><Type>Music</Type><Name>A</Name><TimeStamp>2023-05-01T12:34:56Z</TimeStamp>";

// A valid package is appended after the given ones, so each case built with Root expects kA last:
// a rejected package leaves just {kA}, which tells it apart from a refused file that gives {}.
std::string Root(const std::string& packages)
{
    return kDecl + "<TonnikaPackages>" + packages + Package(kGoodInner) + "</TonnikaPackages>";
}

const std::string kA = "a.zip|Music|A|2023-05-01T12:34:56";

// records lists what Describe must give, in order; dbUniqueId is "" wherever the root carries no
// such attribute or the file is refused.
struct ReadCase {
    const char* label;
    std::string bytes;
    std::vector<std::string> records;
    std::string dbUniqueId;
};

class ReadIndexFile : public ::testing::TestWithParam<ReadCase> {};

// Both the records and the DBUniqueId are checked, so a case that keeps packages but loses the
// attribute fails too.
TEST_P(ReadIndexFile, GivesTheRecordsExpected)
{
    const ReadCase& c = GetParam();
    const std::string folder = larkspan_test::MakeTempDir("read");
    const PackageIndex index(wxString::FromUTF8(index_test::WriteFile(folder, "index.xml", c.bytes)));
    EXPECT_EQ(Describe(index), c.records);
    EXPECT_EQ(index.GetDBUniqueId(), c.dbUniqueId);
}

// Each non-ASCII byte here is one byte in the declared ISO-8859-1, in the attribute and in two
// fields; the table expects it back as a two-byte UTF-8 sequence.
std::string Latin1Name()
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><TonnikaPackages DBUniqueId=\"db\xe9\"><Package>"
           "<Filename>caf\xe9.zip</Filename><Type>Music</Type><Name>Caf\xe9</Name>"
           "<TimeStamp>2023-05-01T12:34:56</TimeStamp></Package></TonnikaPackages>";
}

// The text is all ASCII, so each character followed by a zero byte is its little-endian UTF-16
// form; \xff\xfe in front is the byte order mark for that order.
std::string Utf16Document()
{
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><TonnikaPackages>" + Package(kGoodInner) +
        "</TonnikaPackages>";
    std::string bytes = "\xff\xfe";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The cases show that child order inside Package does not matter, that duplicate filenames are
// kept in file order, that an empty root keeps its DBUniqueId while a wrong or namespaced root
// loses everything, and that an unknown encoding, two roots, a broken tag or an empty file give no
// records.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadIndexFile,
    ::testing::Values(
        ReadCase{"good",
                 kDecl + "<TonnikaPackages DBUniqueId=\"{42-db}\">\n  <Package>\n"
                         "    <TimeStamp>2023-05-01T12:34:57</TimeStamp>\n    <Name>B &amp; C</Name>\n"
                         "    <Type>Jingle/Adverts</Type>\n    <Filename>b.zip</Filename>\n  </Package>\n" +
                     Package(kGoodInner) + "</TonnikaPackages>",
                 {"b.zip|Jingle/Adverts|B & C|2023-05-01T12:34:57", kA}, "{42-db}"},
        ReadCase{"no declaration, no DBUniqueId",
                 "<TonnikaPackages>" + Package(kGoodInner) + "</TonnikaPackages>", {kA}, ""},
        ReadCase{"missing Filename",
                 Root(Package("<Type>Music</Type><Name>X</Name><TimeStamp>2023-05-01T12:34:56</TimeStamp>")), {kA}, ""},
        ReadCase{"missing Type",
                 Root(Package("<Filename>x.zip</Filename><Name>X</Name><TimeStamp>2023-05-01T12:34:56</TimeStamp>")), {kA}, ""},
        ReadCase{"missing Name",
                 Root(Package("<Filename>x.zip</Filename><Type>Music</Type><TimeStamp>2023-05-01T12:34:56</TimeStamp>")), {kA}, ""},
        ReadCase{"missing TimeStamp",
                 Root(Package("<Filename>x.zip</Filename><Type>Music</Type><Name>X</Name>")), {kA}, ""},
        ReadCase{"empty Name",
                 Root(Package("<Filename>x.zip</Filename><Type>Music</Type><Name></Name><TimeStamp>2023-05-01T12:34:56</TimeStamp>")), {kA}, ""},
        ReadCase{"empty Filename element",
                 Root(Package("<Filename/><Type>Music</Type><Name>X</Name><TimeStamp>2023-05-01T12:34:56</TimeStamp>")), {kA}, ""},
        ReadCase{"unreadable TimeStamp",
                 Root(Package("<Filename>x.zip</Filename><Type>Music</Type><Name>X</Name><TimeStamp>yesterday</TimeStamp>")), {kA}, ""},
        ReadCase{"impossible date",
                 Root(Package("<Filename>x.zip</Filename><Type>Music</Type><Name>X</Name><TimeStamp>2023-02-30T00:00:00</TimeStamp>")), {kA}, ""},
        ReadCase{"time before 1970",
                 Root(Package("<Filename>x.zip</Filename><Type>Music</Type><Name>X</Name><TimeStamp>1969-07-20T20:17:40</TimeStamp>")), {kA}, ""},
        ReadCase{"empty TimeStamp",
                 Root(Package("<Filename>x.zip</Filename><Type>Music</Type><Name>X</Name><TimeStamp/>")), {kA}, ""},
        ReadCase{"Name twice",
                 Root(Package("<Filename>x.zip</Filename><Type>Music</Type><Name>X</Name><Name>Y</Name><TimeStamp>2023-05-01T12:34:56</TimeStamp>")), {kA}, ""},
        ReadCase{"TimeStamp twice",
                 Root(Package("<Filename>x.zip</Filename><Type>Music</Type><Name>X</Name><TimeStamp>2023-05-01T12:34:56</TimeStamp><TimeStamp>2023-05-01T12:34:56</TimeStamp>")), {kA}, ""},
        ReadCase{"Filename twice and no TimeStamp: no invented time",
                 Root(Package("<Filename>x.zip</Filename><Filename>x.zip</Filename><Type>Music</Type><Name>X</Name>")), {kA}, ""},
        ReadCase{"Name filled then emptied",
                 Root(Package("<Filename>x.zip</Filename><Type>Music</Type><Name>X</Name><Name/><TimeStamp>2023-05-01T12:34:56</TimeStamp>")), {kA}, ""},
        ReadCase{"empty Name then filled: the last text counts",
                 Root(Package("<Filename>x.zip</Filename><Type>Music</Type><Name/><Name>X</Name><TimeStamp>2023-05-01T12:34:56</TimeStamp>")),
                 {"x.zip|Music|X|2023-05-01T12:34:56", kA}, ""},
        ReadCase{"unknown elements, comments and text are ignored",
                 kDecl + "<TonnikaPackages>text<!-- note --><Other><Package>" + kGoodInner +
                     "</Package></Other><Package><Size>12</Size><!-- c -->" + kGoodInner +
                     "<Extra><Deep/></Extra></Package><?pi data?></TonnikaPackages>",
                 {kA}, ""},
        ReadCase{"duplicate Filenames are both kept",
                 Root(Package("<Filename>a.zip</Filename><Type>Music</Type><Name>A0</Name><TimeStamp>2020-01-01T00:00:00</TimeStamp>")),
                 {"a.zip|Music|A0|2020-01-01T00:00:00", kA}, ""},
        ReadCase{"text kept as it stands: spaces, CDATA, escapes, carriage return",
                 Root(Package("<Filename> x.zip </Filename><Type>Music</Type><Name><![CDATA[<Hits & more>]]></Name>"
                              "<TimeStamp>2023-05-01T12:34:56</TimeStamp>") +
                      Package("<Filename>y.zip</Filename><Type>Music</Type><Name>a&#xD;b&lt;&gt;&quot;</Name>"
                              "<TimeStamp>2023-05-01T12:34:56</TimeStamp>")),
                 {" x.zip |Music|<Hits & more>|2023-05-01T12:34:56", "y.zip|Music|a\rb<>\"|2023-05-01T12:34:56", kA}, ""},
        ReadCase{"ISO-8859-1 declared", Latin1Name(), {"caf\xc3\xa9.zip|Music|Caf\xc3\xa9|2023-05-01T12:34:56"}, "db\xc3\xa9"},
        ReadCase{"windows-1252 declared",
                 "<?xml version=\"1.0\" encoding=\"windows-1252\"?><TonnikaPackages><Package>"
                 "<Filename>e.zip</Filename><Type>Music</Type><Name>5 \x80</Name>"
                 "<TimeStamp>2023-05-01T12:34:56</TimeStamp></Package></TonnikaPackages>",
                 {"e.zip|Music|5 \xe2\x82\xac|2023-05-01T12:34:56"}, ""},
        ReadCase{"UTF-16 with byte order mark", Utf16Document(), {kA}, ""},
        ReadCase{"encoding nobody knows", "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><TonnikaPackages>" + Package(kGoodInner) + "</TonnikaPackages>", {}, ""},
        ReadCase{"empty root", kDecl + "<TonnikaPackages DBUniqueId=\"db\"/>", {}, "db"},
        ReadCase{"wrong root", kDecl + "<tonnikapackages DBUniqueId=\"db\">" + Package(kGoodInner) + "</tonnikapackages>", {}, ""},
        ReadCase{"root in a namespace", kDecl + "<x:TonnikaPackages xmlns:x=\"urn:x\">" + Package(kGoodInner) + "</x:TonnikaPackages>", {}, ""},
        ReadCase{"not well formed", Root("<Package><Name>x</Package>"), {}, ""},
        ReadCase{"two roots", Root("") + "<TonnikaPackages/>", {}, ""},
        ReadCase{"empty file", "", {}, ""}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        // Labels hold spaces, commas and colons, which test names may not; each character other
        // than a letter or digit becomes '_', so "missing Type" names the case missing_Type.
        std::string name;
        for (const char c : std::string(info.param.label))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// A missing file, a folder and an empty path all give an empty index instead of failing.
TEST(ReadIndexFile, MissingFileOrFolderGivesAnEmptyIndex)
{
    const std::string folder = larkspan_test::MakeTempDir("missing");
    EXPECT_TRUE(PackageIndex(wxString::FromUTF8(folder + "/none.xml")).empty());
    EXPECT_TRUE(PackageIndex(wxString::FromUTF8(folder)).empty());
    EXPECT_TRUE(PackageIndex(wxString()).empty());
}

// seconds defaults to 0, so a record built without it carries the epoch itself as its time.
PackageRecord Record(const wxString& filename, const wxString& name, long long seconds = 0)
{
    return PackageRecord(filename, "Music", name, PackageTime(std::chrono::seconds(seconds)));
}

// Lookup is exact: changed case or a trailing space finds nothing, and of two records with one
// filename the first appended is returned.
TEST(PackageIndexLookup, FindsTheFirstRecordWithTheFilename)
{
    PackageIndex index;
    index.Append(Record("a.zip", "first"));
    index.Append(Record("b.zip", "b"));
    index.Append(Record("a.zip", "second"));
    EXPECT_EQ(index.FindByFilename("a.zip")->GetName(), "first");
    EXPECT_EQ(index.FindByFilename("b.zip")->GetName(), "b");
    EXPECT_EQ(index.FindByFilename("A.zip"), index.end());
    EXPECT_EQ(index.FindByFilename("a.zip "), index.end());
    EXPECT_EQ(index.FindByFilename(""), index.end());
    EXPECT_FALSE(index.Contains("c.zip"));
}

TEST(PackageIndexLookup, AddOrReplaceChangesOnlyTheFirstOfTwoInPlace)
{
    PackageIndex index;
    index.Append(Record("x.zip", "x"));
    index.Append(Record("a.zip", "first", 10));
    index.Append(Record("a.zip", "second", 20));
    index.AddOrReplace(Record("a.zip", "new", 30));
    index.AddOrReplace(Record("c.zip", "c"));
    ASSERT_EQ(index.size(), 4u);
    EXPECT_EQ(index[0].GetName(), "x");
    EXPECT_EQ(index[1].GetName(), "new");
    // The count is 30 for a PackageTime built from 30 seconds, so this pins PackageTime's unit to
    // whole seconds.
    EXPECT_EQ(index[1].GetTimeStamp().time_since_epoch().count(), 30);
    EXPECT_EQ(index[2].GetName(), "second");
    EXPECT_EQ(index[3].GetName(), "c");
    EXPECT_EQ(index.FindByFilename("c.zip") - index.begin(), 3);
    EXPECT_EQ(index.FindByFilename("a.zip") - index.begin(), 1);
}

// The replacement has an empty name and a default time, so it is invalid; AddOrReplace copies that
// state too instead of keeping the valid record it replaces.
TEST(PackageIndexLookup, ReplacingCopiesTheCompleteFlagToo)
{
    PackageIndex index;
    index.Append(Record("a.zip", "A"));
    index.AddOrReplace(PackageRecord("a.zip", "Music", "", PackageTime()));
    EXPECT_FALSE(index[0].IsValid());
    EXPECT_EQ(index.size(), 1u);
}

// i % 2500 gives each name twice, at i and at i + 2500; p7.zip is appended at 7 and 2507 and must
// be found at 7, after the sequence has grown through many reallocations.
TEST(PackageIndexLookup, StaysRightAcrossManyAppends)
{
    // The lookup table is kept beside the sequence; growing the sequence must not lose it.
    PackageIndex index;
    for (int i = 0; i < 5000; ++i)
        index.Append(Record(wxString::Format("p%d.zip", i % 2500), wxString::Format("%d", i)));
    for (int i = 0; i < 2500; ++i) {
        const auto found = index.FindByFilename(wxString::Format("p%d.zip", i));
        ASSERT_NE(found, index.end());
        EXPECT_EQ(found - index.begin(), i);
    }
}

// Only the exact text counts: changed case, a trailing space or plain "Database" gives false.
TEST(PackageRecordTest, DatabaseAudioIsAnExactMatch)
{
    EXPECT_TRUE(PackageRecord("a", "Database Audio", "n", PackageTime()).IsDatabaseAudio());
    EXPECT_FALSE(PackageRecord("a", "database audio", "n", PackageTime()).IsDatabaseAudio());
    EXPECT_FALSE(PackageRecord("a", "Database Audio ", "n", PackageTime()).IsDatabaseAudio());
    EXPECT_FALSE(PackageRecord("a", "Database", "n", PackageTime()).IsDatabaseAudio());
}

}  // namespace
