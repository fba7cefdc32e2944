/*
 * Treats yield_counts as a table of signed changes, where a group's count is the sum of its rows.
 * Count sums changes in memory by group and Write inserts those that do not cancel out.
 * FoldYieldCounts runs the stored rows through the same PendingYields to shrink the table.
 */
#include "report/yield_counts.h"

#include "report/row_insert.h"

namespace fctreport
{
namespace
{

std::optional<std::string> TextOf(const Value &value)
{
    return IsNull(value) ? std::nullopt : std::optional(AsText(value));
}

Value ValueOf(const std::optional<std::string> &text)
{
    return text ? Value(std::string_view(*text)) : Null();
}

// The values added in Write and the indexes r[0] to r[8] in FoldYieldCounts follow this order;
// units comes tenth.
const std::string kGroupColumns = "stage, first_day, first_station, first_software, first_pass, "
                                  "last_day, last_station, last_software, last_pass";
// Fewer rows are not worth folding.
constexpr std::int64_t kFewRows = 16;

} // namespace

UnitStageVerdicts UnitStageVerdicts::Of(const Value *v)
{
    return {TextOf(v[0]), TextOf(v[1]), TextOf(v[2]), TextOf(v[3]),          AsText(v[4]) == "pass",
            TextOf(v[5]), TextOf(v[6]), TextOf(v[7]), AsText(v[8]) == "pass"};
}

void PendingYields::Count(const UnitStageVerdicts &v, std::int64_t units)
{
    // A new key starts at 0, so a first change of -1 leaves -1, which is a valid row.
    counts_[{v.stage, v.first_day, v.first_station, v.first_software, v.first_pass, v.last_day,
             v.last_station, v.last_software, v.last_pass}] += units;
}

void PendingYields::Write(Database &db)
{
    RowInserter rows(db, "INSERT INTO yield_counts (" + kGroupColumns + ", units) VALUES", 10);
    for (const auto &[key, units] : counts_) {
        if (units == 0)
            continue; // a unit judged again as it was
        const auto &[stage, first_day, first_station, first_software, first_pass, last_day,
                     last_station, last_software, last_pass] = key;
        rows.Add({ValueOf(stage), ValueOf(first_day), ValueOf(first_station),
                  ValueOf(first_software), std::int64_t(first_pass ? 1 : 0), ValueOf(last_day),
                  ValueOf(last_station), ValueOf(last_software), std::int64_t(last_pass ? 1 : 0),
                  units});
    }
    rows.Flush();
    counts_.clear();
}

void FoldYieldCounts(Database &db)
{
    Rows size = db.Query("SELECT count(*), (SELECT count(*) FROM (SELECT DISTINCT " +
                         kGroupColumns + " FROM yield_counts) g) FROM yield_counts");
    std::int64_t rows = AsInteger(size[0][0]), groups = AsInteger(size[0][1]);
    // 40 rows in 25 groups stay, as 40 is less than 50; 40 rows in 20 groups are folded.
    if (rows < kFewRows || rows < 2 * groups)
        return;
    // The delete and the insert must commit together: the delete alone would lose the counts.
    Transaction transaction(db);
    PendingYields folded;
    // Sums exactly the rows this statement deleted, whatever was added since the count above. The
    // pass columns hold 1 or 0 here, not the outcome text that Of reads.
    for (const Row &r : db.Query("DELETE FROM yield_counts RETURNING " + kGroupColumns + ", units"))
        folded.Count({TextOf(r[0]), TextOf(r[1]), TextOf(r[2]), TextOf(r[3]), AsInteger(r[4]) == 1,
                      TextOf(r[5]), TextOf(r[6]), TextOf(r[7]), AsInteger(r[8]) == 1},
                     AsInteger(r[9]));
    folded.Write(db);
    transaction.Commit();
}

} // namespace fctreport
