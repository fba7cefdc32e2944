/*
 * Gives tests folders and databases that vanish with their objects, runs the report program as a
 * child process, and builds run files by hand. A SQLite FreshDatabase lies inside the TempDir it
 * is given, so that folder must outlive it. RunReport passes the child's output through files:
 * StartReport spawns, WaitFor collects the status, ReadText loads both texts. Window and Step
 * build record lines, and WriteRun sends them through a RunWriter and saves the result below a
 * card folder.
 */
#include "report/tests/report_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <forward_list>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; StartReport passes it on so that the child
// inherits the test's environment.
extern char **environ;

namespace reporttest
{

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp replaces the six X in place, so it needs a writable string, which then holds the
    // real path.
    std::string pattern = (fs::temp_directory_path() / "fctreport-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken permissions off the folder, and without them its entries could not be
    // removed. The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

namespace
{

// The socket folder of the server the CTest fixture started (pg_server.sh).
std::string PostgresSocket()
{
    const char *socket = std::getenv("FCT_TEST_PG_SOCKET");
    if (socket == nullptr)
        throw std::runtime_error("FCT_TEST_PG_SOCKET is not set: run the PostgreSQL tests "
                                 "through ctest, which starts their server");
    return socket;
}

std::string PostgresUrl(const std::string &database)
{
    return "postgresql://fct@/" + database + "?host=" + PostgresSocket();
}

} // namespace

std::vector<std::string> Backends()
{
    return {"sqlite", "postgres"};
}

FreshDatabase::FreshDatabase(const std::string &backend, const TempDir &dir)
{
    if (backend == "sqlite") {
        // Only the path is set here. postgres_name_ stays empty, which tells the destructor that
        // there is nothing to drop.
        target_ = dir / "results.sqlite";
        return;
    }
    std::random_device entropy;
    // Process id and random number keep test programs that share the server apart. The name starts
    // with a letter and holds only letters, digits and an underscore, so it can stand unquoted in
    // SQL.
    postgres_name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(entropy());
    fctreport::OpenDatabase(PostgresUrl("postgres"), {})
        ->Execute("CREATE DATABASE " + postgres_name_);
    target_ = PostgresUrl(postgres_name_);
}

FreshDatabase::~FreshDatabase()
{
    if (postgres_name_.empty())
        return;
    // An exception must not leave a destructor, so it becomes a test failure. FORCE ends sessions
    // still connected to the database, which would otherwise block the drop.
    try {
        fctreport::OpenDatabase(PostgresUrl("postgres"), {})
            ->Execute("DROP DATABASE IF EXISTS " + postgres_name_ + " WITH (FORCE)");
    } catch (const std::exception &error) {
        ADD_FAILURE() << error.what();
    }
}

std::unique_ptr<fctreport::Database> FreshDatabase::Open() const
{
    return fctreport::OpenDatabase(target_, {});
}

std::string ReadText(const std::string &path)
{
    // A file that cannot be opened reads as empty text, not as an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

int StartReport(const std::vector<std::string> &args, const std::string &out_file)
{
    std::vector<std::string> argv_text = {FCTREPORT_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // argv points into the strings of argv_text, so that list must be complete before the pointers
    // are taken.
    for (std::string &arg : argv_text)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::string err_file = out_file + ".err";
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, and takes argv[0] as a path
    // without searching PATH.
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start fctreport");
    return pid;
}

int WaitFor(int pid)
{
    int status = 0;
    // A signal can interrupt the wait before the child has ended; only then is it repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell's convention: exit code 2 gives 2, death by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Program RunReport(const std::vector<std::string> &args)
{
    TempDir dir;
    std::string out = dir / "out";
    int status = WaitFor(StartReport(args, out));
    return {status, ReadText(out), ReadText(out + ".err")};
}

namespace
{

// What the records built by hand view: kept for the whole test program, in
// lists whose elements never move.
std::string_view Keep(const std::string &text)
{
    static std::forward_list<std::string> texts;
    return texts.emplace_front(text);
}

fctreport::Measurements Keep(std::vector<fctreport::Measurement> measurements)
{
    static std::forward_list<std::vector<fctreport::Measurement>> lists;
    return lists.emplace_front(std::move(measurements));
}

} // namespace

fctreport::Measurement Window(const std::string &name, double value, double low, double high)
{
    fctreport::Measurement m;
    m.name = Keep(name);
    m.value = value;
    m.unit = "V";
    m.low = low;
    m.high = high;
    m.outcome = value > low && value < high ? "pass" : "fail";
    return m;
}

fctreport::RecordLine Step(const std::string &id, const std::string &t,
                           std::vector<fctreport::Measurement> measurements,
                           const std::string &outcome)
{
    fctreport::RecordLine line;
    line.step = Keep(id);
    line.t = Keep(t);
    line.started = line.t;
    line.duration_ms = 100;
    line.outcome = Keep(outcome);
    // An empty outcome is worked out from the measurements: one "fail" fails the step, and no
    // measurements at all pass it. This has to come before the list is moved away below.
    if (line.outcome.empty()) {
        line.outcome = "pass";
        for (const auto &m : measurements)
            if (m.outcome == "fail")
                line.outcome = "fail";
    }
    line.measurements = Keep(std::move(measurements));
    return line;
}

std::string WriteRun(const std::string &card, const RunSpec &spec, const std::string &run_id)
{
    fctreport::RunWriter run(run_id);
    fctreport::RunHeader header;
    header.unit = spec.unit;
    header.serial = spec.unit;
    header.stage = spec.stage;
    header.station = spec.station;
    header.software_name = "fctbench";
    header.software_version = "1.0.0";
    header.software_build = "test";
    header.limits_name = "standard";
    header.limits_version = spec.limits_version;
    std::string sha256(64, spec.limits_version == "1.0" ? 'a' : 'b');
    header.limits_sha256 = sha256;
    run.Start(header, spec.started);
    // Keeps the last outcome of each step id, so a step that failed and then passed on a repeat is
    // not listed as failed. The map also puts the failed ids in alphabetical order.
    std::map<std::string, std::string> last;
    for (const auto &step : spec.steps) {
        run.Step(step);
        last[std::string(step.step)] = step.outcome;
    }
    if (spec.ended) {
        std::vector<std::string> failed;
        for (const auto &step : last)
            if (step.second == "fail")
                failed.push_back(step.first);
        run.End(failed.empty() ? "pass" : "fail", failed, "next-unit",
                spec.steps.empty() ? spec.started : spec.steps.back().t);
    }
    std::string path = card + "/" + run.RelativePath(spec.unit, spec.started);
    WriteText(path, run.text());
    return path;
}

} // namespace reporttest
