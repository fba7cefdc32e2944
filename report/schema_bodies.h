// The step of the schema's upgrade to version 4 that SQL cannot do: each
// run's lines, kept until then as a row per line and per measurement, made
// into record lines again (each with its CRC) and kept in one row, and the
// measurements' sums taken from them.
#pragma once

#include "report/database.h"

namespace fctreport
{

void RebuildRunBodies(Database &db);

} // namespace fctreport
