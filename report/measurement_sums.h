// Cpk and the histograms without a row per measurement: each kind of
// measurement (its step, name, unit and limits) has a key, and every
// transaction adds one row per kind it stored values of, with their count,
// mean and sum of squared deviations, and the values themselves.
// An import only adds rows, so importers running side by side never wait
// for each other's sums; after it, small rows are folded (sums_folding.h).
#pragma once

#include "report/database.h"
#include "report/run_file.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fctreport
{

// Count, mean and sum of squared deviations of values: Welford's update for
// one value, Chan's for merging two sets, so large values lose nothing to
// cancellation.
struct Moments {
    std::int64_t n = 0;
    double mean = 0;
    double m2 = 0;

    void Add(double value);
    void Merge(std::int64_t other_n, double other_mean, double other_m2);
    // The sample standard deviation; none below two values.
    std::optional<double> Sigma() const;
};

// The values of a sums row, as they are kept: each value's IEEE 754 bits as
// 16 hex digits, exact and quick to write and to read back.
void AppendValue(std::string &text, double value);
std::vector<double> ParseValues(const std::string &text);

// A transaction's sums, gathered while its runs are stored and written just
// before it commits: the database writes them (Database::Defer) and drops
// them when the transaction rolls back.
class PendingSums : public DeferredWrites
{
  public:
    // One measurement of a step; one without a value adds nothing.
    void Add(std::string_view step, const Measurement &measurement);

    void Write(Database &db) override;
    void Ended(bool committed) override;

  private:
    struct Kind {
        std::string step;
        std::string name;
        std::string unit;
        std::optional<double> low;
        std::optional<double> high;
        bool low_inclusive;
        bool high_inclusive;
    };
    struct Sums {
        Kind kind;
        Moments moments;
        std::string values;
    };

    static bool Matches(const Kind &kind, std::string_view step, const Measurement &m);
    // The kind's members in one order, to sort kinds by.
    static auto Members(const Kind &kind);
    static void Gather(Sums &sums, double value);
    void Clear();
    std::int64_t KindKey(Database &db, const Kind &kind);

    // The sums of each kind, found by a hash of the kind's members.
    std::vector<Sums> pending_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_hash_;
    std::size_t next_ = 0;
    // Kind keys by the kinds' identity text: those committed, and those
    // this transaction made, which a rollback takes back.
    std::unordered_map<std::string, std::int64_t> known_;
    std::map<std::string, std::int64_t> made_;
};

} // namespace fctreport
