// `fctreport import`: record files and whole SD card trees into the database.
#pragma once

#include "report/database.h"

#include <ostream>
#include <string>
#include <vector>

namespace fctreport
{

struct ImportTotals {
    std::size_t files = 0;
    std::size_t runs_new = 0;
    std::size_t runs_updated = 0;
    std::size_t runs_unchanged = 0;
    std::size_t lines_added = 0;
    std::size_t damaged_lines = 0;
    std::size_t problems = 0; // files refused, paths missing, runs the database refused

    // Something was imported, or was there already.
    bool AnyRun() const { return runs_new + runs_updated + runs_unchanged > 0; }
};

// The record files under the paths: a file as named, a folder's *.jsonl
// files at any depth, in name order. A path that cannot be read is reported.
std::vector<std::string> FindRecordFiles(const std::vector<std::string> &paths,
                                         std::ostream &messages, std::size_t &problems);

// Imports the paths: each damaged line, refused file and failure one line
// on `messages`; a database that fails stops the import.
ImportTotals ImportPaths(Database &db, const std::vector<std::string> &paths,
                         std::ostream &messages);

std::string DescribeTotals(const ImportTotals &totals);

} // namespace fctreport
