// The test engineer's questions, each answered as a table.
#pragma once

#include "report/database.h"
#include "report/table.h"

#include <optional>
#include <string>

namespace fctreport
{

// Units: per unit the last verdict at each stage, its runs and last time.
Table UnitsQuery(Database &db);

// Every run and step of one unit, each measurement against its limits.
// Throws DatabaseError when the database has no such unit.
Table ShowQuery(Database &db, const std::string &unit);

enum class YieldBy { Day, Station, Stage, Software };
std::optional<YieldBy> ParseYieldBy(const std::string &text);

// Units per group and stage, and how many passed: on their first run at the
// stage (first-pass) or their last (final), grouped by that run's day,
// station or software.
Table YieldQuery(Database &db, YieldBy by, bool first_pass);

// Failed steps (a step's last outcome in its run) and failed measurements of
// those steps, most frequent first, each as a share of its kind's failures.
Table ParetoQuery(Database &db, const std::string &stage);

// Mean, sigma and Cpk of a measurement against the limits the records
// carry: one row per step and limits.
Table CpkQuery(Database &db, const std::string &name);

// The limits files the runs were judged against, and when.
Table LimitsQuery(Database &db);

// Cpk from the mean, the sample sigma and the limits (either may be open).
std::optional<double> Cpk(double mean, std::optional<double> sigma, std::optional<double> low,
                          std::optional<double> high);

// "low <= x < high" as the record's limits say, empty when both are open.
std::string LimitsText(const Value &low, const Value &high, bool low_inclusive,
                       bool high_inclusive);

} // namespace fctreport
