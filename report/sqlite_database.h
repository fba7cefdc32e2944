#pragma once

#include "report/database.h"

namespace fctreport
{

// A SQLite file, made when missing (unless read-only). Importers and
// queries share it through SQLite's locks: importers take turns, a query
// reads between an importer's commits.
std::unique_ptr<Database> OpenSqlite(const std::string &path, const OpenOptions &options);

} // namespace fctreport
