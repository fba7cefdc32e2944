// Stores one run's record file: only the lines the database lacks, then the
// run's summary and its unit's first and last run at the stage, all in one
// transaction, so a run is never half-written and any import can be
// repeated, by several programs at once.
#pragma once

#include "report/database.h"
#include "report/run_file.h"

namespace fctreport
{

enum class StoreResult { New, Updated, Unchanged };

struct Stored {
    StoreResult result;
    std::size_t lines_added;
};

// The file must not be refused (ParseRunFile's `refused` empty).
Stored StoreRun(Database &db, const RunFile &file);

} // namespace fctreport
