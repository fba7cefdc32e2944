/*
 * Gathers measurement values into one running sum per kind and stores them as rows when the
 * transaction ends. Add finds or creates the kind's entry in pending_, and Gather puts the value
 * both into its Moments and into its hex text. Write resolves a database key for each entry,
 * inserts the rows and empties pending_. Ended then decides whether the keys made on the way may
 * be kept. ParseValues reads back the text that AppendValue writes.
 */
#include "report/measurement_sums.h"

#include "report/row_insert.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace fctreport
{

void Moments::Add(double value)
{
    n += 1;
    // delta is taken from the old mean, the second factor below from the new one. Values 2, 4, 9
    // give means 2, 3, 5 and m2 0, 2, 26.
    double delta = value - mean;
    mean += delta / static_cast<double>(n);
    m2 += delta * (value - mean);
}

void Moments::Merge(std::int64_t other_n, double other_mean, double other_m2)
{
    // Merging empty into empty would otherwise divide 0 by 0 and turn the mean into NaN.
    if (other_n == 0)
        return;
    std::int64_t total = n + other_n;
    double delta = other_mean - mean;
    double share = static_cast<double>(other_n) / static_cast<double>(total);
    // This needs n from before the merge, so n is set last. Merging {9} into {2, 4}: delta 6,
    // share 1/3, m2 = 2 + 36 * 2 / 3 = 26.
    m2 += other_m2 + delta * delta * static_cast<double>(n) * share;
    mean += delta * share;
    n = total;
}

std::optional<double> Moments::Sigma() const
{
    if (n < 2)
        return std::nullopt;
    // A sum that rounding left just below zero counts as zero, since its square root would be NaN.
    return std::sqrt(std::max(m2, 0.0) / static_cast<double>(n - 1));
}

void AppendValue(std::string &text, double value)
{
    static const char kHex[] = "0123456789abcdef";
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char digits[16];
    // Filled from the last digit back, so the highest four bits come first: 1.0 becomes
    // 3ff0000000000000.
    for (int i = 15; i >= 0; --i, bits >>= 4)
        digits[i] = kHex[bits & 0xf];
    text.append(digits, sizeof digits);
}

std::vector<double> ParseValues(const std::string &text)
{
    // Values have no separator, only their fixed width. Empty text passes and gives an empty list.
    if (text.size() % 16 != 0)
        throw DatabaseError("a measurement sum's values are damaged");
    std::vector<double> values;
    values.reserve(text.size() / 16);
    for (std::size_t at = 0; at < text.size(); at += 16) {
        std::uint64_t bits = 0;
        for (std::size_t i = at; i < at + 16; ++i) {
            char c = text[i];
            int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
            if (digit < 0)
                throw DatabaseError("a measurement sum's values are damaged");
            bits = bits << 4 | static_cast<std::uint64_t>(digit);
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    return values;
}

namespace
{

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value)
{
    return (hash ^ value) * 0x100000001b3ull + (hash >> 29);
}

std::uint64_t Bits(const std::optional<double> &value)
{
    double number = value.value_or(0);
    std::uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    // An open limit hashes unlike a limit of 0. A clash would cost only time, because Matches
    // decides.
    return value ? bits : 0x7ff8dead;
}

} // namespace

void PendingSums::Add(std::string_view step, const Measurement &m)
{
    if (!m.value)
        return;
    // Runs of a stage bring the same kinds in the same order: the kind after
    // the last one found is tried first.
    if (next_ < pending_.size() && Matches(pending_[next_].kind, step, m)) {
        Gather(pending_[next_++], *m.value);
        return;
    }
    std::hash<std::string_view> text;
    std::uint64_t hash = Mix(Mix(Mix(text(step), text(m.name)), text(m.unit)), Bits(m.low));
    hash = Mix(Mix(hash, Bits(m.high)), (m.low_inclusive ? 1 : 0) | (m.high_inclusive ? 2 : 0));
    // Buckets hold indexes, not pointers, because pending_ moves its entries as it grows.
    std::vector<std::size_t> &candidates = by_hash_[hash];
    auto found = std::find_if(candidates.begin(), candidates.end(), [&](std::size_t index) {
        return Matches(pending_[index].kind, step, m);
    });
    if (found != candidates.end()) {
        // With three kinds per run, next_ is 3 after the first run. The second run's first kind is
        // found here at 0, and the other two then match directly at 1 and 2.
        next_ = *found;
    } else {
        next_ = pending_.size();
        candidates.push_back(next_);
        // The kind outlives the file: its texts are copied.
        pending_.push_back({{std::string(step), std::string(m.name), std::string(m.unit), m.low,
                             m.high, m.low_inclusive, m.high_inclusive},
                            {},
                            {}});
    }
    Gather(pending_[next_++], *m.value);
}

bool PendingSums::Matches(const Kind &k, std::string_view step, const Measurement &m)
{
    return k.name == m.name && k.step == step && k.unit == m.unit && k.low == m.low &&
           k.high == m.high && k.low_inclusive == m.low_inclusive &&
           k.high_inclusive == m.high_inclusive;
}

auto PendingSums::Members(const Kind &k)
{
    // A tuple of references, valid only as long as the kind. An open limit sorts before any
    // number.
    return std::tie(k.step, k.name, k.unit, k.low, k.high, k.low_inclusive, k.high_inclusive);
}

void PendingSums::Gather(Sums &sums, double value)
{
    sums.moments.Add(value);
    AppendValue(sums.values, value);
}

std::int64_t PendingSums::KindKey(Database &db, const Kind &kind)
{
    auto number = [](const std::optional<double> &value) {
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    // JSON quoting keeps neighbouring texts apart, so "a", "bc" and "ab", "c" differ.
    std::string identity =
        nlohmann::json::array({kind.step, kind.name, kind.unit, number(kind.low), number(kind.high),
                               kind.low_inclusive, kind.high_inclusive})
            .dump();
    if (auto it = known_.find(identity); it != known_.end())
        return it->second;
    if (auto it = made_.find(identity); it != made_.end())
        return it->second;
    static const NewRow kind_row(
        "INSERT INTO measurement_kinds (identity, step, name, unit, low, high, low_inclusive, "
        "high_inclusive) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
        "identity", "kind_key", "SELECT kind_key FROM measurement_kinds WHERE identity = $1", 1);
    std::int64_t key =
        kind_row.Key(db, {identity, kind.step, kind.name, kind.unit, OptionalNumber(kind.low),
                          OptionalNumber(kind.high), std::int64_t(kind.low_inclusive ? 1 : 0),
                          std::int64_t(kind.high_inclusive ? 1 : 0)});
    // Not into known_ yet: a rollback would remove the row this key names.
    made_.emplace(std::move(identity), key);
    return key;
}

void PendingSums::Write(Database &db)
{
    // Kinds in one order for every importer: two that make the same new
    // kinds never wait for each other in a circle.
    std::vector<const Sums *> sums;
    for (const Sums &entry : pending_)
        sums.push_back(&entry);
    std::sort(sums.begin(), sums.end(),
              [](const Sums *a, const Sums *b) { return Members(a->kind) < Members(b->kind); });
    std::vector<std::int64_t> keys;
    for (const Sums *s : sums)
        keys.push_back(KindKey(db, s->kind));
    RowInserter rows(db, "INSERT INTO measurement_sums (kind_key, n, mean, m2, vals) VALUES", 5);
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const Moments &m = sums[i]->moments;
        // The values are passed as views into pending_, so Clear has to wait until after the
        // flush.
        rows.Add({keys[i], m.n, m.mean, m.m2, std::string_view(sums[i]->values)});
    }
    rows.Flush();
    Clear();
}

void PendingSums::Clear()
{
    pending_.clear();
    by_hash_.clear();
    next_ = 0;
}

void PendingSums::Ended(bool committed)
{
    if (committed) {
        // Write has already emptied pending_ here; after a failure Clear does it.
        known_.insert(made_.begin(), made_.end());
    } else {
        Clear();
    }
    made_.clear();
}

} // namespace fctreport
