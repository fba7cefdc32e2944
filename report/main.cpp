// fctreport: the stations' unit records into one database, and the test
// engineer's questions answered from it on the terminal and as a page.
#include "report/database.h"
#include "report/html_page.h"
#include "report/importer.h"
#include "report/queries.h"
#include "report/schema.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

namespace
{

using namespace fctreport;

// The command line parser writes straight into these members, so the object must outlive the
// parse. The initial values are the defaults, and one object serves all subcommands, each reading
// only the fields it needs.
struct Options {
    std::string db = "results.sqlite";
    bool csv = false;
    std::vector<std::string> paths;
    std::string serial;
    std::string by = "stage";
    bool first_pass = false;
    std::string stage;
    std::string name;
    std::string out;
    std::size_t max_units = 200;
    double lock_timeout = 120;
    bool explain = false;
};

OpenOptions DatabaseOptions(const Options &options)
{
    OpenOptions open;
    // Given in seconds, fractions allowed: 1.5 becomes 1500 ms. The cast cuts off anything below a
    // millisecond.
    open.lock_timeout_ms = static_cast<int>(options.lock_timeout * 1000);
    return open;
}

// The way in for all subcommands except import. A failure is thrown, and main turns it into a
// message and exit status 1.
std::unique_ptr<Database> OpenForQueries(const Options &options)
{
    // Only a plain path can be tested by opening it; a PostgreSQL URL names a server and "file:"
    // starts an SQLite URI. Searching from position 0 makes rfind a test of the beginning alone.
    if (!IsPostgresUrl(options.db) && options.db.rfind("file:", 0) != 0) {
        // A query never makes a database file where there was none.
        std::ifstream exists(options.db);
        if (!exists)
            throw DatabaseError(options.db + ": no such database (import records first)");
    }
    auto db = OpenDatabase(options.db, DatabaseOptions(options));
    RequireSchema(*db, true);
    // Turned on after the schema check, so the plans shown are those of the subcommand's own
    // queries.
    if (options.explain)
        db->ExplainTo(&std::cerr);
    return db;
}

// Tables go to standard output, plans and errors to standard error, so redirected output holds the
// table alone.
void Print(const Table &table, const Options &options)
{
    if (options.csv)
        PrintCsv(table, std::cout);
    else
        PrintTable(table, std::cout);
}

int Import(const Options &options)
{
    OpenOptions open = DatabaseOptions(options);
    // Opened here and not through OpenForQueries because the database may not exist yet;
    // ImportPaths brings its schema up to date.
    open.importing = true;
    auto db = OpenDatabase(options.db, open);
    ImportTotals totals = ImportPaths(*db, options.paths, std::cerr);
    std::cout << "fctreport: " << db->name() << ": " << DescribeTotals(totals) << "\n";
    // Problems fail the command only when no run came through: 5 runs stored and 2 refused give 0,
    // no run and 1 problem give 1. Runs already imported count, so repeating an import succeeds.
    return totals.AnyRun() || totals.problems == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    CLI::App app{"fctreport: the stations' unit records in one database; yields, failure "
                 "Pareto, Cpk and a page with charts"};
    // Exactly one subcommand is required, which is why the chain at the end needs no final else.
    app.require_subcommand(1);
    app.add_option("--db", options.db,
                   "SQLite file, or postgresql://user@host/database for a line of stations")
        ->capture_default_str();
    app.add_flag("--csv", options.csv, "tables as CSV");
    app.add_option("--lock-timeout", options.lock_timeout,
                   "seconds to wait for another program's lock on a SQLite file")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_flag("--explain", options.explain, "each query's plan on standard error first");

    auto *import = app.add_subcommand("import", "record files or SD card trees into the database");
    import->add_option("PATH", options.paths, "record files or folders")->required();
    app.add_subcommand("units", "every unit: its verdict at each stage, runs, last time");
    auto *show = app.add_subcommand("show", "every run and step of one unit");
    show->add_option("SERIAL", options.serial, "the unit's serial (or anonymous id)")->required();
    auto *yield = app.add_subcommand("yield", "final (or first-pass) yield per stage");
    // These words must all be known to ParseYieldBy, whose result is dereferenced without a test
    // below.
    yield->add_option("--by", options.by, "day, station, stage or software")
        ->check(CLI::IsMember({"day", "station", "stage", "software"}))
        ->capture_default_str();
    yield->add_flag("--first-pass", options.first_pass, "judge each unit by its first run");
    auto *pareto = app.add_subcommand("pareto", "failed steps and measurements, most first");
    pareto->add_option("--stage", options.stage, "only runs at this stage");
    auto *cpk = app.add_subcommand("cpk", "mean, sigma and Cpk of a measurement");
    cpk->add_option("NAME", options.name, "the measurement's name (TP97, adc, ...)")->required();
    app.add_subcommand("limits", "the limits files in use, and when");
    auto *html = app.add_subcommand("html", "one self-contained page with charts");
    html->add_option("OUT", options.out, "the page to write (OUT.html)")->required();
    html->add_option("--max-units", options.max_units, "units with a table of their own")
        ->capture_default_str();
    // An empty filter returns every subcommand defined, so this loop must follow the last
    // add_subcommand. Fallthrough lets the general options come after the subcommand too: "yield
    // --csv" works like "--csv yield".
    for (CLI::App *command : app.get_subcommands({}))
        command->fallthrough();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // A request for help arrives here as well: exit prints the text and returns 0 for it, and
        // an error code for real mistakes.
        return app.exit(error);
    }

    try {
        // Handled before OpenForQueries, which would refuse a database file that the first import
        // has yet to create.
        if (import->parsed())
            return Import(options);
        auto db = OpenForQueries(options);
        // The subcommands without arguments of their own have no pointer kept, so they are asked
        // for by name.
        if (app.got_subcommand("units"))
            Print(UnitsQuery(*db), options);
        else if (show->parsed())
            Print(ShowQuery(*db, options.serial), options);
        else if (yield->parsed())
            Print(YieldQuery(*db, *ParseYieldBy(options.by), options.first_pass), options);
        else if (pareto->parsed())
            Print(ParetoQuery(*db, options.stage), options);
        else if (cpk->parsed())
            Print(CpkQuery(*db, options.name), options);
        else if (app.got_subcommand("limits"))
            Print(LimitsQuery(*db), options);
        else if (html->parsed())
            WriteHtmlPage(*db, options.out, options.max_units);
        return 0;
    } catch (const std::exception &error) {
        std::cerr << "fctreport: " << error.what() << "\n";
        return 1;
    }
}
