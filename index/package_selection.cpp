/*
 * Decides the rows and the fetch list of the package dialog from the offered index alone.
 * VisiblePackagePositions hides "Database Audio" packages and all but the newest metadata updates,
 * ComparePackageRecords orders two rows for a sort, and SelectPackages turns ticked row positions
 * back into packages, adding the hidden companions those rows stand for. Positions always index
 * the same offered index.
 */
#include "index/package_selection.h"

namespace TonnikaExpress {
namespace {

const wxString kDatabase = wxS("Database");
const wxString kDatabaseAudio = wxS("Database Audio");
const wxString kMetaData = wxS("MetaData");
const wxString kMetaDataUpdate = wxS("MetaData Update");

bool IsMetaData(const wxString& type)
{
    return type == kMetaData || type == kMetaDataUpdate;
}

// Folds a comparison result into -1, 0 or 1, whatever magnitude wxString::compare returns.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

}  // namespace

std::vector<std::size_t> VisiblePackagePositions(const PackageIndex& offered)
{
    bool hasMetaData = false;
    for (const PackageRecord& record : offered)
        hasMetaData = hasMetaData || record.GetType() == kMetaData;

    // Only the newest metadata update is offered; ticking it brings all of them along.
    PackageTime newestUpdate{};
    // With a "MetaData" package offered every update is hidden, so the newest time matters only
    // without one. Example: updates at 10:00 and 12:00 leave only the 12:00 row; two at 12:00 both
    // keep theirs.
    if (!hasMetaData) {
        for (const PackageRecord& record : offered)
            if (record.GetType() == kMetaDataUpdate && record.GetTimeStamp() > newestUpdate)
                newestUpdate = record.GetTimeStamp();
    }

    std::vector<std::size_t> visible;
    for (std::size_t position = 0; position < offered.size(); ++position) {
        const PackageRecord& record = offered[position];
        const wxString type = record.GetType();
        if (type == kDatabaseAudio)
            continue;  // comes along with a ticked "Database" package
        if (type == kMetaDataUpdate && (hasMetaData || record.GetTimeStamp() != newestUpdate))
            continue;
        visible.push_back(position);
    }
    return visible;
}

int ComparePackageRecords(const PackageRecord& first, const PackageRecord& second, int column,
                          bool descending)
{
    // Swapping operands reverses the order without negating, so equal rows still give 0.
    const PackageRecord& a = descending ? second : first;
    const PackageRecord& b = descending ? first : second;
    switch (column) {
    case kNameColumn:
        return Sign(a.GetName().compare(b.GetName()));
    case kTypeColumn:
        return Sign(a.GetType().compare(b.GetType()));
    case kModifiedColumn:
        return a.GetTimeStamp() < b.GetTimeStamp() ? -1 : a.GetTimeStamp() > b.GetTimeStamp() ? 1 : 0;
    default:
        return 0;
    }
}

PackageIndex SelectPackages(const PackageIndex& offered,
                            const std::vector<std::size_t>& tickedInScreenOrder)
{
    PackageIndex selected;
    bool databaseTicked = false;
    bool metaDataTicked = false;
    for (const std::size_t position : tickedInScreenOrder) {
        const PackageRecord& record = offered.At(position);
        const wxString type = record.GetType();
        if (type == kDatabase)
            databaseTicked = true;
        // Metadata packages are not added here, so they all end up together in offered order
        // rather than screen order.
        if (IsMetaData(type))
            metaDataTicked = true;  // the whole set follows at the end
        else
            selected.AddOrReplace(record);
    }
    // Example: ticked rows "Database" then X give Database, X, then each "Database Audio" package
    // in offered order.
    if (databaseTicked) {
        for (const PackageRecord& record : offered)
            if (record.GetType() == kDatabaseAudio)
                selected.AddOrReplace(record);
    }
    if (metaDataTicked) {
        for (const PackageRecord& record : offered)
            if (IsMetaData(record.GetType()))
                selected.AddOrReplace(record);
    }
    return selected;
}

}  // namespace TonnikaExpress
