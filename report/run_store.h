// Stores one run's record file: its good lines as read, in one row, only
// the lines the database lacks added to them; the run's summary and
// failures; its unit's first and last run at the stage; and the sums of its
// new measurements, all in one transaction, so a run is never half-written
// and any import can be repeated, by several programs at once.
#pragma once

#include "report/database.h"
#include "report/measurement_sums.h"
#include "report/run_file.h"
#include "report/yield_counts.h"

namespace fctreport
{

enum class StoreResult { New, Updated, Unchanged };

struct Stored {
    StoreResult result;
    std::size_t lines_added;
};

// Runs into one database; the sums of each transaction's (or batch's)
// measurements and its changes to the yields' counts are written as it
// commits. One store a database at a time.
class RunStore : private DeferredWrites
{
  public:
    explicit RunStore(Database &db);
    ~RunStore() override;
    RunStore(const RunStore &) = delete;
    RunStore &operator=(const RunStore &) = delete;

    // The file must not be refused (ParseRunFile's `refused` empty).
    Stored Store(const RunFile &file);

  private:
    Stored StoreOnce(const RunFile &file);
    // The measurements of newly stored lines, into this transaction's sums.
    void AddSums(const std::vector<const RecordLine *> &lines);

    void Write(Database &db) override;
    void Ended(bool committed) override;

    Database &db_;
    PendingSums sums_;
    PendingYields yields_;
};

// The sequence numbers of a run's kept lines (in order) as its row keeps
// them, ranges such as "0-11" or "0-2,4-11".
std::string SeqRangesText(const std::vector<std::int64_t> &seqs);

} // namespace fctreport
