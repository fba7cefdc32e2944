// What the report's tests share: a folder of their own, a fresh database on
// either backend, record files written as a station writes them, and
// fctreport run as a program.
#pragma once

#include "report/database.h"
#include "report/tools/synthetic_records.h"

#include <memory>
#include <string>
#include <vector>

namespace reporttest
{

class TempDir
{
  public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A new, empty database: a SQLite file, or a database of its own on the
// tests' PostgreSQL server (dropped again at the end).
class FreshDatabase
{
  public:
    FreshDatabase(const std::string &backend, const TempDir &dir);
    ~FreshDatabase();
    // What --db takes.
    const std::string &target() const { return target_; }
    std::unique_ptr<fctreport::Database> Open() const;

  private:
    std::string target_;
    std::string postgres_name_;
};

// The backends every database test runs on.
std::vector<std::string> Backends();

struct Program {
    int status;
    std::string out;
    std::string err;
};

// Runs fctreport with the arguments, and waits for it.
Program RunReport(const std::vector<std::string> &args);
// Starts fctreport without waiting; Wait collects it.
int StartReport(const std::vector<std::string> &args, const std::string &out_file);
int WaitFor(int pid);

std::string ReadText(const std::string &path);
void WriteText(const std::string &path, const std::string &text);

// A measurement with a window: passes inside (low, high).
fctreport::Measurement Window(const std::string &name, double value, double low, double high);
fctreport::RecordLine Step(const std::string &id, const std::string &t,
                           std::vector<fctreport::Measurement> measurements,
                           const std::string &outcome = "");

struct RunSpec {
    std::string unit;
    std::string stage = "mainboard";
    std::string station = "st-01";
    std::string started; // record time of the run_start line
    std::vector<fctreport::RecordLine> steps;
    bool ended = true; // false: cut off, no run_end line
    std::string limits_version = "1.0";
};

// The run's file below `card` where the station puts it; returns its path.
std::string WriteRun(const std::string &card, const RunSpec &spec, const std::string &run_id);

} // namespace reporttest
