#include "report/importer.h"

#include "report/run_file.h"
#include "report/run_store.h"
#include "report/schema.h"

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

ImportTotals ImportPaths(Database &db, const std::vector<std::string> &paths,
                         std::ostream &messages)
{
    ImportTotals totals;
    std::vector<std::string> files = FindRecordFiles(paths, messages, totals.problems);
    MigrateSchema(db);
    db.BeginBatch();
    int failures_in_a_row = 0;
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
        Stored stored{};
        try {
            stored = StoreRun(db, file);
            failures_in_a_row = 0;
        } catch (const DatabaseError &error) {
            messages << path << ": not imported: " << error.what() << "\n";
            ++totals.problems;
            // One run the database refuses is that run's; several in a row
            // are the database's, and the rest would fail the same way.
            if (++failures_in_a_row == kFailuresToStop) {
                messages << db.name() << ": import stopped after " << kFailuresToStop
                         << " failures in a row\n";
                break;
            }
            continue;
        }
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
    db.EndBatch();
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
