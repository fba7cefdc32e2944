#pragma once

#include "report/database.h"

namespace fctreport
{

// A PostgreSQL server named by a postgresql:// URL (libpq's form).
std::unique_ptr<Database> OpenPostgres(const std::string &url);

} // namespace fctreport
