#include "report/importer.h"

#include "report/run_file.h"
#include "report/run_store.h"
#include "report/schema.h"
#include "report/sums_folding.h"
#include "report/yield_counts.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fctreport
{

namespace fs = std::filesystem;

namespace
{
constexpr int kFailuresToStop = 3;
}

std::vector<std::string> FindRecordFiles(const std::vector<std::string> &paths,
                                         std::ostream &messages, std::size_t &problems)
{
    std::vector<std::string> files;
    for (const std::string &path : paths) {
        std::error_code error;
        fs::file_status status = fs::status(path, error);
        if (error) {
            messages << path << ": " << error.message() << "\n";
            ++problems;
            continue;
        }
        if (!fs::is_directory(status)) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied,
                                            error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->path().extension() == ".jsonl" && it->is_regular_file(error))
                found.push_back(it->path().string());
        }
        if (error) {
            messages << path << ": " << error.message() << "\n";
            ++problems;
        } else if (found.empty()) {
            messages << path << ": no record files (*.jsonl) in this folder\n";
            ++problems;
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

namespace
{

void Count(ImportTotals &totals, const Stored &stored)
{
    totals.lines_added += stored.lines_added;
    switch (stored.result) {
    case StoreResult::New:
        ++totals.runs_new;
        break;
    case StoreResult::Updated:
        ++totals.runs_updated;
        break;
    case StoreResult::Unchanged:
        ++totals.runs_unchanged;
        break;
    }
}

// Stores the runs in batches of one commit; a run the database refuses
// costs the batch's other runs nothing: they are stored again, each alone,
// and only the refused one is reported.
class RunImporter
{
  public:
    RunImporter(Database &db, ImportTotals &totals, std::ostream &messages)
        : db_(db), store_(db), totals_(totals), messages_(messages), commits_(db.Commits())
    {
        db_.BeginBatch();
    }

    // False once the database failed too often to go on.
    bool Store(const RunFile &file)
    {
        try {
            Stored stored = store_.Store(file);
            pending_.push_back({file.path, stored});
            failures_in_a_row_ = 0;
            if (db_.Commits() != commits_)
                Durable();
            return true;
        } catch (const DatabaseError &error) {
            return Replay(file.path, error);
        }
    }

    // Commits the last batch.
    void Finish()
    {
        try {
            db_.EndBatch();
            Durable();
        } catch (const DatabaseError &error) {
            Replay("", error);
            db_.EndBatch();
        }
    }

  private:
    struct Pending {
        std::string path;
        Stored stored;
    };

    // Everything pending is committed.
    void Durable()
    {
        for (const Pending &run : pending_)
            Count(totals_, run.stored);
        pending_.clear();
        commits_ = db_.Commits();
    }

    // The batch was rolled back: its runs are stored again, each in a
    // transaction of its own, then the one that failed (`failed`, empty
    // when the batch's commit failed) once more, alone.
    bool Replay(const std::string &failed, const DatabaseError &error)
    {
        std::vector<Pending> runs = std::move(pending_);
        pending_.clear();
        db_.EndBatch();
        bool go_on = true;
        for (const Pending &run : runs)
            go_on = go_on && StoreAlone(run.path);
        if (!failed.empty() && go_on) {
            if (runs.empty())
                go_on = Refused(failed, error); // it was alone already
            else
                go_on = StoreAlone(failed);
        }
        commits_ = db_.Commits();
        db_.BeginBatch();
        return go_on;
    }

    bool StoreAlone(const std::string &path)
    {
        RunFile file = ReadRunFile(path);
        if (!file.refused.empty())
            return Refused(path, DatabaseError(file.refused));
        try {
            Count(totals_, store_.Store(file));
            failures_in_a_row_ = 0;
            return true;
        } catch (const DatabaseError &error) {
            return Refused(path, error);
        }
    }

    // One run the database refuses is that run's; several in a row are
    // the database's, and the rest would fail the same way.
    bool Refused(const std::string &path, const DatabaseError &error)
    {
        messages_ << path << ": not imported: " << error.what() << "\n";
        ++totals_.problems;
        if (++failures_in_a_row_ < kFailuresToStop)
            return true;
        messages_ << db_.name() << ": import stopped after " << kFailuresToStop
                  << " failures in a row\n";
        return false;
    }

    Database &db_;
    RunStore store_;
    ImportTotals &totals_;
    std::ostream &messages_;
    std::uint64_t commits_;
    std::vector<Pending> pending_; // stored since the last commit
    int failures_in_a_row_ = 0;
};

// Stores the files' runs, each file named with what was wrong with it.
void StoreRuns(Database &db, const std::vector<std::string> &files, ImportTotals &totals,
               std::ostream &messages)
{
    RunImporter importer(db, totals, messages);
    for (const std::string &path : files) {
        ++totals.files;
        RunFile file = ReadRunFile(path);
        if (!file.refused.empty()) {
            messages << path << ": " << file.refused << "\n";
            ++totals.problems;
            continue;
        }
        for (const LineProblem &problem : file.problems)
            messages << path << ":" << problem.line_number
                     << ": damaged line skipped: " << problem.what << "\n";
        totals.damaged_lines += file.problems.size();
        if (!file.header)
            messages << path
                     << ": no good run_start line: unit and start taken from the file's name\n";
        if (!importer.Store(file))
            break;
    }
    importer.Finish();
}

} // namespace

ImportTotals ImportPaths(Database &db, const std::vector<std::string> &paths,
                         std::ostream &messages)
{
    ImportTotals totals;
    std::vector<std::string> files = FindRecordFiles(paths, messages, totals.problems);
    MigrateSchema(db);
    StoreRuns(db, files, totals, messages);
    // The runs are stored: the queries would only read more rows.
    try {
        FoldSmallSums(db);
        FoldYieldCounts(db);
    } catch (const DatabaseConflict &) {
        // Another importer folds the same rows at this moment.
    } catch (const DatabaseError &error) {
        messages << error.what() << " (while folding the counts after the import)\n";
        ++totals.problems;
    }
    db.Flush();
    return totals;
}

std::string DescribeTotals(const ImportTotals &totals)
{
    std::string text = std::to_string(totals.files) + " files: " + std::to_string(totals.runs_new) +
                       " runs new, " + std::to_string(totals.runs_updated) + " updated, " +
                       std::to_string(totals.runs_unchanged) + " already imported; " +
                       std::to_string(totals.lines_added) + " lines added, " +
                       std::to_string(totals.damaged_lines) + " damaged lines skipped";
    if (totals.problems)
        text += ", " + std::to_string(totals.problems) + " problems";
    return text;
}

} // namespace fctreport
