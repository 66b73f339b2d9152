// The rules of the package list dialog that need no window: which offered packages get a
// row, how two rows compare when sorted, and what a set of ticked rows fetches.
#pragma once

#include <cstddef>
#include <vector>

#include "index/package_index.h"

namespace TonnikaExpress {

// Columns of the package list.
enum PackageColumn { kNameColumn = 0, kTypeColumn = 1, kModifiedColumn = 2 };

// Positions in offered of the packages that get a row, in offered order: every package but
// "Database Audio" ones; "MetaData Update" ones only when no "MetaData" package is offered,
// and then only those carrying the newest update time.
std::vector<std::size_t> VisiblePackagePositions(const PackageIndex& offered);

// Sort order of two rows by column (kNameColumn, kTypeColumn, kModifiedColumn): negative,
// 0 or positive; descending reverses it. Names and types compare by character code, times
// as instants; any other column compares equal.
int ComparePackageRecords(const PackageRecord& first, const PackageRecord& second, int column,
                          bool descending);

// The packages to fetch, in fetch order, for the ticked rows given as positions in offered
// in the order the rows stand on screen: the ticked packages (metadata ones held back),
// then every "Database Audio" package when a "Database" one was ticked, then every
// "MetaData" and "MetaData Update" package when one of those was ticked. A Filename already
// in the result is replaced in place. DBUniqueId is empty.
PackageIndex SelectPackages(const PackageIndex& offered,
                            const std::vector<std::size_t>& tickedInScreenOrder);

}  // namespace TonnikaExpress
