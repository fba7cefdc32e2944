// The database's tables, made and upgraded by numbered migrations that run
// the same on SQLite and PostgreSQL.
#pragma once

#include "report/database.h"

namespace fctreport
{

// The schema version this program writes and reads.
int LatestSchemaVersion();

// Brings the database up to the latest version (the pending migrations in
// one transaction, under the schema lock). A database from a newer
// fctreport is refused.
void MigrateSchema(Database &db);
// The same up to `version` only: a database as an earlier fctreport left it.
void MigrateSchema(Database &db, int version);

// For the queries: the database must hold this program's schema; an older
// one is upgraded unless the database was opened read-only.
void RequireSchema(Database &db, bool may_upgrade);

} // namespace fctreport
