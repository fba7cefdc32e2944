// The yields without a scan of every unit: each transaction (on SQLite,
// each commit of a batch) adds rows that count the unit stages it judged
// anew, by what the yields group and judge them by, and takes back those it
// judged before. The yields sum them: a few rows a day and station.
#pragma once

#include "report/database.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace fctreport
{

// What the yields know of a unit at a stage: its first and last run's day,
// station and software, and whether each passed.
struct UnitStageVerdicts {
    std::optional<std::string> stage;
    std::optional<std::string> first_day, first_station, first_software;
    bool first_pass = false;
    std::optional<std::string> last_day, last_station, last_software;
    bool last_pass = false;

    // From the values of stage, first_day, first_station, first_software,
    // first_outcome, last_day, last_station, last_software and last_outcome.
    static UnitStageVerdicts Of(const Value *values);
};

class PendingYields
{
  public:
    // A unit stage counted once more (+1), or no longer as it was (-1).
    void Count(const UnitStageVerdicts &verdicts, std::int64_t units);

    void Write(Database &db);
    void Drop() { counts_.clear(); }

  private:
    using Key = std::tuple<std::optional<std::string>, std::optional<std::string>,
                           std::optional<std::string>, std::optional<std::string>, bool,
                           std::optional<std::string>, std::optional<std::string>,
                           std::optional<std::string>, bool>;
    std::map<Key, std::int64_t> counts_;
};

// After an import: the rows folded into one a group of what the yields
// group and judge by, once they are twice as many as the groups (on
// PostgreSQL every run is a transaction and adds rows). Importers folding at
// once each fold the rows they deleted: no count is lost or doubled.
void FoldYieldCounts(Database &db);

} // namespace fctreport
