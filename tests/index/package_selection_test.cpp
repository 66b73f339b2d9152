// The rules of the package list that need no window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/package_selection.h"

namespace {

using namespace TonnikaExpress;

// A one-digit day gives a text such as 2023-05-3, which the parser accepts, and the time is always
// noon.
PackageTime Day(int day)
{
    return *ParseTimeStamp("2023-05-" + std::to_string(day) + "T12:00:00");
}

// The filename is the name plus .zip, so two packages share a filename only when they are built
// directly with PackageRecord.
PackageRecord Package(const char* name, const char* type, int day)
{
    return PackageRecord(wxString(name) + ".zip", type, name, Day(day));
}

std::vector<std::string> Names(const PackageIndex& index)
{
    std::vector<std::string> names;
    for (const PackageRecord& r : index)
        names.push_back(r.GetName().utf8_string());
    return names;
}

// VisiblePackagePositions returns positions in the offer, and this maps them to names in the order
// given.
std::vector<std::string> Names(const PackageIndex& index, const std::vector<std::size_t>& positions)
{
    std::vector<std::string> names;
    for (std::size_t p : positions)
        names.push_back(index[p].GetName().utf8_string());
    return names;
}

PackageIndex Offer(std::initializer_list<PackageRecord> records)
{
    PackageIndex index;
    for (const PackageRecord& r : records)
        index.Append(r);
    return index;
}

// Database Audio is hidden, and of the MetaData Update records only those with the newest stamp
// stay. Both U9a and U9b share day 9, so both stay, while U1 and U5 are hidden. The type "metadata
// update" in lower case does not count as an update, so Other stays.
TEST(VisiblePackages, HidesDatabaseAudioAndAllButTheNewestMetadataUpdate)
{
    const PackageIndex offer = Offer({Package("Song", "Music", 3), Package("Audio", "Database Audio", 3),
                                      Package("U1", "MetaData Update", 1), Package("U9a", "MetaData Update", 9),
                                      Package("Db", "Database", 2), Package("U9b", "MetaData Update", 9),
                                      Package("U5", "MetaData Update", 5), Package("Other", "metadata update", 1)});
    EXPECT_EQ(Names(offer, VisiblePackagePositions(offer)),
              (std::vector<std::string>{"Song", "U9a", "Db", "U9b", "Other"}));
}

TEST(VisiblePackages, MetaDataHidesEveryUpdate)
{
    const PackageIndex offer = Offer({Package("U9", "MetaData Update", 9), Package("Meta", "MetaData", 1),
                                      Package("Song", "Music", 3)});
    // A single MetaData record hides every update, even the newest one, U9.
    EXPECT_EQ(Names(offer, VisiblePackagePositions(offer)), (std::vector<std::string>{"Meta", "Song"}));
}

TEST(VisiblePackages, UpdatesAtTheEpochItselfAreNotNewerThanNothing)
{
    // The newest update is looked for from 1970-01-01 on: one stamped exactly then is not later.
    const PackageIndex offer = Offer({PackageRecord("u.zip", "MetaData Update", "U0", PackageTime()),
                                      Package("Song", "Music", 3)});
    // U0 stays visible next to Song.
    EXPECT_EQ(Names(offer, VisiblePackagePositions(offer)), (std::vector<std::string>{"U0", "Song"}));
}

TEST(SelectPackages, TickedRowsThenDatabaseAudioThenAllMetadata)
{
    const PackageIndex offer = Offer({Package("Song", "Music", 3), Package("A1", "Database Audio", 3),
                                      Package("U1", "MetaData Update", 1), Package("Db", "Database", 2),
                                      Package("U9", "MetaData Update", 9), Package("Jingle", "Jingle/Adverts", 4),
                                      Package("A2", "Database Audio", 3)});
    // Screen order: Jingle, U9, Db, Song
    EXPECT_EQ(Names(SelectPackages(offer, {5, 4, 3, 0})),
              (std::vector<std::string>{"Jingle", "Db", "Song", "A1", "A2", "U1", "U9"}));
    // Song alone brings no companions and no updates.
    EXPECT_EQ(Names(SelectPackages(offer, {0})), (std::vector<std::string>{"Song"}));
    // An empty list of ticked positions gives an empty index.
    EXPECT_TRUE(SelectPackages(offer, {}).empty());
    // A selection does not carry a DBUniqueId.
    EXPECT_EQ(SelectPackages(offer, {0}).GetDBUniqueId(), "");
}

TEST(SelectPackages, ACompanionWithATickedFilenameReplacesItInPlace)
{
    const PackageIndex offer = Offer({PackageRecord("shared.zip", "Database", "Db", Day(1)),
                                      Package("Song", "Music", 3),
                                      PackageRecord("shared.zip", "Database Audio", "Audio", Day(2))});
    // The Database Audio record whose filename matches the ticked Database takes the Database's
    // place, instead of being appended after Song.
    EXPECT_EQ(Names(SelectPackages(offer, {0, 1})), (std::vector<std::string>{"Audio", "Song"}));
}

TEST(ComparePackageRecords, ByColumnAndDirection)
{
    const PackageRecord a = Package("alpha", "Music", 10);
    const PackageRecord z = Package("Zulu", "Database", 9);
    // A false fourth argument gives the plain order, and true flips the sign. Music sorts after
    // Database because 'M' comes after 'D', and day 10 sorts after day 9.
    EXPECT_GT(ComparePackageRecords(a, z, kNameColumn, false), 0);  // by character code: 'Z' < 'a'
    EXPECT_LT(ComparePackageRecords(a, z, kNameColumn, true), 0);
    EXPECT_GT(ComparePackageRecords(a, z, kTypeColumn, false), 0);
    EXPECT_GT(ComparePackageRecords(a, z, kModifiedColumn, false), 0);
    EXPECT_LT(ComparePackageRecords(a, z, kModifiedColumn, true), 0);
    EXPECT_EQ(ComparePackageRecords(a, a, kNameColumn, false), 0);
    // Equal instants compare as 0 even though the names differ, so no other column breaks the tie.
    EXPECT_EQ(ComparePackageRecords(a, Package("beta", "Music", 10), kModifiedColumn, true), 0);
    // Column numbers outside the known columns compare as equal.
    EXPECT_EQ(ComparePackageRecords(a, z, 3, false), 0);
    EXPECT_EQ(ComparePackageRecords(a, z, -1, false), 0);
    // The result is exactly 1, not just some positive number.
    EXPECT_EQ(ComparePackageRecords(a, z, kNameColumn, false), 1);
}

}  // namespace
