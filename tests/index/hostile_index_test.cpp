// Index files from outside that try to hurt the reader: all of them give an empty index,
// promptly, without reading other files and without exhausting memory or the stack.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <sys/resource.h>

#include "index/package_index.h"
#include "index_files.h"

namespace {

using index_test::WriteFile;

// Every hostile document carries this valid package, so an empty index shows that the whole file
// was refused, not just one record.
const std::string kPackage =
    "<Package><Filename>a.zip</Filename><Type>Music</Type><Name>A</Name>"
    "<TimeStamp>2023-05-01T12:34:56</TimeStamp></Package>";

// ru_maxrss is the process's peak resident size, in kilobytes on Linux; it never falls, so a
// difference measures how far a read raised the peak.
long PeakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each call gets its own temporary folder, so reusing a file name cannot pick up an earlier
// document.
PackageIndex Read(const std::string& name, const std::string& bytes)
{
    const std::string folder = larkspan_test::MakeTempDir("hostile");
    return PackageIndex(wxString::FromUTF8(WriteFile(folder, name, bytes)));
}

// Each of nine levels refers ten times to the one below, so lol9 would expand to 10^9 copies of
// "lol", about 3 GB; inAttribute puts the reference in the root's DBUniqueId instead of a Name
// element.
std::string BillionLaughs(bool inAttribute)
{
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE TonnikaPackages [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        doc += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            doc += i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
        doc += "\">\n";
    }
    doc += "]>\n";
    if (inAttribute)
        return doc + "<TonnikaPackages DBUniqueId=\"&lol9;\">" + kPackage + "</TonnikaPackages>";
    return doc + "<TonnikaPackages><Package><Filename>a.zip</Filename><Type>Music</Type><Name>&lol9;</Name>"
                 "<TimeStamp>2023-05-01T12:34:56</TimeStamp></Package></TonnikaPackages>";
}

// Both placements must give an empty index and an empty DBUniqueId, with the peak raised by less
// than 64 MiB.
TEST(HostileIndex, EntityExpansionIsRefusedWithoutBlowingUpMemory)
{
    const long before = PeakMemoryKb();
    EXPECT_TRUE(Read("laughs.xml", BillionLaughs(false)).empty());
    const PackageIndex attribute = Read("laughs-attr.xml", BillionLaughs(true));
    EXPECT_TRUE(attribute.empty());
    EXPECT_EQ(attribute.GetDBUniqueId(), "");
    // A full expansion would need gigabytes.
    EXPECT_LT(PeakMemoryKb() - before, 64 * 1024);
}

// An internal entity with a SYSTEM file URL and an external DTD pointing at the same file must
// both give an empty index.
TEST(HostileIndex, ExternalEntitiesNeverReadLocalFiles)
{
    const std::string folder = larkspan_test::MakeTempDir("external");
    const std::string secret = WriteFile(folder, "secret.txt", "top-secret-value");
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE TonnikaPackages [<!ENTITY s SYSTEM \"file://" + secret + "\">]>\n"
        "<TonnikaPackages DBUniqueId=\"x\"><Package><Filename>a.zip</Filename><Type>Music</Type><Name>&s;</Name>"
        "<TimeStamp>2023-05-01T12:34:56</TimeStamp></Package></TonnikaPackages>";
    const PackageIndex index(wxString::FromUTF8(WriteFile(folder, "index.xml", doc)));
    EXPECT_TRUE(index.empty());

    const std::string externalDtd =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE TonnikaPackages SYSTEM \"file://" + secret + "\">\n"
        "<TonnikaPackages>" + kPackage + "</TonnikaPackages>";
    EXPECT_TRUE(PackageIndex(wxString::FromUTF8(WriteFile(folder, "dtd.xml", externalDtd))).empty());
}

// A DOCTYPE with no internal subset is still refused, so refusal does not depend on what the
// declaration holds.
TEST(HostileIndex, AnyDocumentTypeIsRefused)
{
    EXPECT_TRUE(Read("doctype.xml", "<!DOCTYPE TonnikaPackages><TonnikaPackages>" + kPackage + "</TonnikaPackages>").empty());
}

// The undefined reference sits in a second package, so the first, valid package is dropped with
// it: one bad spot empties the whole index.
TEST(HostileIndex, UndeclaredEntityIsNotWellFormed)
{
    EXPECT_TRUE(Read("undeclared.xml", "<TonnikaPackages>" + kPackage + "<Package><Name>&x;</Name></Package></TonnikaPackages>").empty());
}

// Each level adds "<a>" (3 bytes) and, when closed, "</a>" (4 bytes), so 8 bytes a level covers
// both; with closed false neither the levels nor the root are ever closed.
std::string Nested(int depth, bool closed)
{
    std::string doc = "<TonnikaPackages>" + kPackage;
    doc.reserve(doc.size() + static_cast<size_t>(depth) * 8);
    for (int i = 0; i < depth; ++i)
        doc += "<a>";
    if (closed) {
        for (int i = 0; i < depth; ++i)
            doc += "</a>";
        doc += "</TonnikaPackages>";
    }
    return doc;
}

// Two million levels inside the root, after the valid package, in both closed and unclosed forms.
TEST(HostileIndex, VeryDeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // Deep enough to overflow a recursive tree walk many times over.
    EXPECT_TRUE(Read("deep.xml", Nested(2000000, true)).empty());
    EXPECT_TRUE(Read("deep-open.xml", Nested(2000000, false)).empty());
}

// Forty levels after the package still give its one record, so refusal begins somewhere between 40
// and 2,000,000 levels.
TEST(HostileIndex, OrdinaryExtraNestingIsStillRead)
{
    EXPECT_EQ(Read("shallow.xml", Nested(40, true)).size(), 1u);
}

// Prefixes of 0, 7, 14, … bytes are tried while length + 2 < size, so each omits at least the last
// three bytes and the root's end tag is never complete.
TEST(HostileIndex, TruncatedFilesGiveAnEmptyIndex)
{
    const std::string full = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TonnikaPackages DBUniqueId=\"d\">" +
                             kPackage + kPackage + "</TonnikaPackages>\n";
    for (size_t length = 0; length + 2 < full.size(); length += 7)
        EXPECT_TRUE(Read("cut.xml", full.substr(0, length)).empty()) << length;
}

TEST(HostileIndex, BinaryFilesGiveAnEmptyIndex)
{
    // A fixed seed makes every run write the same bytes; sizes run from 1 to 70000, and odd rounds
    // start with a root tag so the reader gets past the first element.
    std::mt19937 random(20231215);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(1 + random() % 70000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        if (round % 2)
            bytes = "<TonnikaPackages>" + bytes;
        EXPECT_TRUE(Read("binary.xml", bytes).empty());
    }
    // The explicit length keeps the embedded zero bytes, which a plain C string would cut off.
    EXPECT_TRUE(Read("zip.xml", std::string("PK\x03\x04\x14\0\0\0\x08\0", 10)).empty());
}

}  // namespace
