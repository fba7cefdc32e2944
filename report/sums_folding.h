// The measurement sums of a kind kept in few rows. Every transaction adds a
// row per kind it stored values of: on SQLite a batch of about two seconds
// of runs, on PostgreSQL a single run, so there Cpk and the histograms would
// read a row per run. After an import, each kind's small rows are folded
// into one.
#pragma once

#include "report/database.h"

namespace fctreport
{

// Folds the rows of fewer than a few thousand values of each kind that has
// many of them, each kind in a transaction of its own. Only small rows are
// folded, so a large database's sums are never read and written again
// whole; importers folding the same kind at once lose and double nothing
// (each folds the rows it deleted).
void FoldSmallSums(Database &db);

} // namespace fctreport
