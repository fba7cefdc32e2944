// fctreport-generate: synthetic record files, as stations leave them on
// their SD cards, for the import and query benchmarks.
#include "report/tools/synthetic_records.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char **argv)
{
    fctreport::SyntheticOptions options;
    std::string out;
    std::int64_t first = 0;
    std::int64_t count = 0;
    CLI::App app{"fctreport-generate: synthetic unit records (realistic spreads, failures, "
                 "retests, cut-off runs)"};
    app.add_option("OUT", out, "the card's root: files go to OUT/fct-records/YYYY-MM/")->required();
    app.add_option("--units", options.units, "units of the whole period")->capture_default_str();
    app.add_option("--first", first, "first unit to write (to write a period in parts)")
        ->capture_default_str();
    app.add_option("--count", count, "units to write (default: up to the period's end)");
    app.add_option("--seed", options.seed, "seed of every random choice")->capture_default_str();
    app.add_option("--stations", options.stations)->capture_default_str();
    app.add_option("--days", options.days)->capture_default_str();
    // Returns from main on a bad argument, and also after printing the help.
    CLI11_PARSE(app, argc, argv);

    // Without a count the period's end is the limit, and a count cannot reach past it: with 100
    // units, first 90 and count 20, the loop stops before unit 100.
    std::int64_t end = count > 0 ? std::min(options.units, first + count) : options.units;
    std::size_t files = 0, lines = 0;
    std::filesystem::path root(out);
    // A unit's records depend on the options and its index alone, so parts written separately add
    // up to the whole period, as long as the other options, --units among them, stay the same.
    for (std::int64_t unit = first; unit < end; ++unit) {
        for (const auto &file : fctreport::GenerateUnit(options, unit)) {
            std::filesystem::path path = root / file.relative_path;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream stream(path, std::ios::binary);
            stream << file.text;
            // A failed open also shows here, because writing to an unopened stream fails. Files
            // written before it stay on the card.
            if (!stream) {
                std::cerr << path.string() << ": cannot be written\n";
                return 1;
            }
            ++files;
            lines += file.lines;
        }
    }
    std::cout << "fctreport-generate: " << (end - first) << " units, " << files << " files, "
              << lines << " lines\n";
    return 0;
}
