/*
 * Replaces the many small sum rows of a kind with one row holding their merged moments and joined
 * values. One query picks the kinds, then each is folded by deleting its small rows and inserting
 * what the delete returned.
 */
#include "report/sums_folding.h"

#include "report/measurement_sums.h"

namespace fctreport
{
namespace
{

// A row of fewer values is small; a kind with this many small rows has
// them folded.
constexpr std::int64_t kSmallRowValues = 4096;
constexpr std::int64_t kSmallRowsToFold = 16;

void FoldKind(Database &db, const Value &kind)
{
    Transaction transaction(db);
    Rows small = db.Query("DELETE FROM measurement_sums WHERE kind_key = $1 AND n < $2 "
                          "RETURNING n, mean, m2, vals",
                          {kind, kSmallRowValues});
    Moments folded;
    std::string values;
    for (const Row &row : small) {
        folded.Merge(AsInteger(row[0]), AsNumber(row[1]), AsNumber(row[2]));
        values += AsText(row[3]);
    }
    // Nothing came back if another importer folded the kind first; no empty row is added then.
    if (folded.n > 0)
        db.Execute("INSERT INTO measurement_sums (kind_key, n, mean, m2, vals) "
                   "VALUES ($1, $2, $3, $4, $5)",
                   {kind, folded.n, folded.mean, folded.m2, std::string_view(values)});
    transaction.Commit();
}

} // namespace

void FoldSmallSums(Database &db)
{
    // A folded row may still be small: 16 rows of 10 values make one of 160, which counts again
    // next time.
    Rows kinds = db.Query("SELECT kind_key FROM measurement_sums WHERE n < $1 GROUP BY kind_key "
                          "HAVING count(*) >= $2",
                          {kSmallRowValues, kSmallRowsToFold});
    for (const Row &kind : kinds)
        FoldKind(db, kind[0]);
}

} // namespace fctreport
