#pragma once

#include "report/database.h"

namespace fctreport
{

// A SQLite file, made when missing (unless read-only), in WAL mode so that
// queries read while an importer writes.
std::unique_ptr<Database> OpenSqlite(const std::string &path, const OpenOptions &options);

} // namespace fctreport
