// Power-loss safety of the parameter area: the power fails at every bus
// operation of a run, one cut per try. A bus operation is a start, a stop,
// a byte received or sent by a device, or the EEPROM's write cycle (a cut
// there leaves the page torn: each byte old, new or garbage, from a seed).
//
// A run is either some writes or a load that replays the slot a cut left
// pending. After each cut the driver is loaded again, and:
// - the load succeeds;
// - every page the run writes reads back, through the driver, one whole
//   version of itself (old or new, never a mix), and a write the driver
//   reported complete before the cut reads back new;
// - every other page of the area that read fine before the run still reads
//   the same bytes (the driver's own check of the page as stored against
//   the CRC table it loaded: what a read would find);
// - the parameter pages outside the run's range are unchanged on the EEPROM.
//
// Each try starts from snapshots of the models (and, for writes, of the
// store the load built) taken once. Each scenario is split into shards run
// as separate tests. FCT_POWER_CUT_STRIDE=n in the environment tries every
// write cycle and every n-th other operation (the build's default, 4, or 64
// under the sanitizers, keeps `make test` short; 1 tries every cut, as a CI
// stage does); FCT_POWER_CUT_SEEDS=n tears each write cycle from n seeds
// instead of one, for a longer run.
#include "tests/driver/driver_rig.h"

#include "sim/hw/reg_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#ifndef FCT_POWER_CUT_STRIDE
#define FCT_POWER_CUT_STRIDE 1
#endif

using namespace drvtest;

namespace
{

constexpr int kShards = 8;
constexpr unsigned kSpareP0 = PARAM_FIRST_PAGE + SYSPARA_PAGES;     // parameter partition 1
constexpr unsigned kSpareCrc = CRC_FIRST_PAGE + CRC_PAGES_PER_PART; // CRC partition 1

uint64_t setting(const char *name, uint64_t fallback)
{
    const char *text = getenv(name);
    const uint64_t value = text ? strtoull(text, nullptr, 10) : 0;
    return value > 0 ? value : fallback;
}

struct Write {
    off_t pos;
    std::vector<uint8_t> bytes;
};

enum class Run {
    Writes, // the cuts fall into the writes
    Load,   // a cut at the write cycle of `torn_page` interrupted the writes; the
            // cuts fall into the load that replays the slot left pending
};

struct Scenario {
    const char *name;
    std::vector<Write> setup;    // completed before the run, never cut
    std::vector<unsigned> stuck; // EEPROM pages that take no writes from the run on
    std::vector<Write> writes;   // the writes of the run, or interrupted before it
    Run run;
    unsigned torn_page;
    // during the set-up, page 1 of parameter partition 0 takes no writes: the
    // set-up moves to partition 1, in use for the run
    bool spare_partition = false;
    uint8_t blank = 0x00; // the module's cells before the first load
};

// Pages 0, 1 and 27 written: a high-water mark of 28, entries in two CRC pages.
std::vector<Write> three_pages()
{
    return {{0, pattern(2 * E2P_PAGE, 31)}, {27 * E2P_PAGE, pattern(E2P_PAGE, 57)}};
}

const std::vector<Write> kRecord = {{0, pattern(96, 11)}};
const std::vector<Write> kNewRecord = {{0, pattern(96, 77)}};

const std::vector<Scenario> &scenarios()
{
    static const std::vector<Scenario> all = {
        // the tuning record stored for the first time on a fresh layout
        {"fresh_record", {}, {}, kRecord, Run::Writes, 0},
        // the same on a module as it leaves the factory: every cell erased
        {"fresh_record_erased", {}, {}, kRecord, Run::Writes, 0, false, 0xFF},
        // the same store over an existing record
        {"rewrite_record", kRecord, {}, kNewRecord, Run::Writes, 0},
        // two pages from the middle of page 0, raising the high-water mark
        // from 1 to 2, then a short write into page 1 once that one is done
        {"multi_page",
         kRecord,
         {},
         {{64, pattern(160, 40)}, {140, pattern(10, 200)}},
         Run::Writes,
         0},
        // the record stored while the CRC partition in use fails: the table
        // moves to the zero-filled spare
        {"crc_switch_write", three_pages(), {CRC_FIRST_PAGE}, kRecord, Run::Writes, 0},
        // ... and a page of that spare fails too: the table goes one further
        {"crc_switch_spare_stuck",
         three_pages(),
         {CRC_FIRST_PAGE, kSpareCrc + 3},
         kRecord,
         Run::Writes,
         0},
        // the record's page fails in partition 0: the written pages (0 and
        // 1) are carried over to partition 1 and the write goes on there
        {"syspara_switch_write",
         {{0, pattern(2 * E2P_PAGE, 31)}},
         {PARAM_FIRST_PAGE},
         kRecord,
         Run::Writes,
         0},
        // the slot the record is staged in does not hold its image: the next
        // slot takes it
        {"slot_stuck_write", kRecord, {BUFF_FIRST_PAGE}, kNewRecord, Run::Writes, 0},
        // the record stored with parameter partition 1 in use
        {"rewrite_record_spare", three_pages(), {}, kNewRecord, Run::Writes, 0, true},
        // the load replays a record whose page was torn
        {"replay_torn_page", kRecord, {}, kNewRecord, Run::Load, PARAM_FIRST_PAGE},
        // ... in parameter partition 1
        {"replay_torn_page_spare", three_pages(), {}, kNewRecord, Run::Load, kSpareP0, true},
        // the load rebuilds a torn CRC page, then replays the record
        {"replay_torn_crc", kRecord, {}, kNewRecord, Run::Load, CRC_FIRST_PAGE},
        // ... from the pages of parameter partition 1
        {"replay_torn_crc_spare", three_pages(), {}, kNewRecord, Run::Load, CRC_FIRST_PAGE, true},
        // the replay finds the CRC partition in use failing: the table moves
        // to the zero-filled spare during the load
        {"crc_switch_load", three_pages(), {CRC_FIRST_PAGE}, kRecord, Run::Load, PARAM_FIRST_PAGE},
    };
    return all;
}

// The versions each page of the area goes through during the writes.
using Versions = std::map<unsigned, std::vector<Page>>;

Versions page_versions(const uint8_t *before, unsigned p0, const std::vector<Write> &writes)
{
    Versions v;
    for (const auto &w : writes) {
        const unsigned first = static_cast<unsigned>(w.pos / E2P_PAGE);
        const unsigned last = static_cast<unsigned>((w.pos + w.bytes.size() - 1) / E2P_PAGE);
        for (unsigned p = first; p <= last; p++) {
            if (v[p].empty()) {
                Page old;
                memcpy(old.data(), &before[(p0 + p) * E2P_PAGE], E2P_PAGE);
                v[p].push_back(old);
            }
            Page next = v[p].back();
            for (size_t i = 0; i < w.bytes.size(); i++) {
                const off_t at = w.pos + static_cast<off_t>(i);
                if (static_cast<unsigned>(at / E2P_PAGE) == p)
                    next[at % E2P_PAGE] = w.bytes[i];
            }
            v[p].push_back(next);
        }
    }
    return v;
}

// How many of the writes touching page p come before write `index`.
int writes_touching_before(const std::vector<Write> &writes, size_t index, unsigned p)
{
    int n = 0;
    for (size_t i = 0; i < index && i < writes.size(); i++) {
        const unsigned first = static_cast<unsigned>(writes[i].pos / E2P_PAGE);
        const unsigned last =
            static_cast<unsigned>((writes[i].pos + writes[i].bytes.size() - 1) / E2P_PAGE);
        n += p >= first && p <= last;
    }
    return n;
}

// Runs the writes until the power fails; the count of those completed.
size_t run_writes(Rig &rig, const std::vector<Write> &writes)
{
    size_t completed = 0;
    const int fd = rig.open();
    EXPECT_GE(fd, 0);
    for (const auto &w : writes) {
        const ssize_t n = pwrite_at(fd, w.pos, w.bytes.data(), w.bytes.size());
        if (bus_lines_power_failed(rig.lines()))
            break;
        EXPECT_EQ(n, static_cast<ssize_t>(w.bytes.size()));
        completed++;
    }
    plat_close(fd);
    return completed;
}

// What a read of each page of the area would give with the store loaded.
struct PageView {
    bool readable;
    Page bytes;
};

std::vector<PageView> area_view(Rig &rig)
{
    std::vector<PageView> view(SYSPARA_PAGES);
    const unsigned p0 = syspara_first_page(&valid_module);
    for (unsigned p = 0; p < SYSPARA_PAGES; p++) {
        memcpy(view[p].bytes.data(), &rig.mem()[(p0 + p) * E2P_PAGE], E2P_PAGE);
        view[p].readable =
            syspara_check(static_cast<u16>(p), 1, view[p].bytes.data(), &valid_crc) == 0;
    }
    return view;
}

// The models as they stand (EEPROM cells, bus engines, register window),
// and with `store`, the storage state the loaded driver built.
class Snapshot
{
  public:
    Snapshot(Rig &rig, bool store)
        : lines_(std::make_unique<struct bus_lines>(*rig.lines())), window_(*rig.module().window()),
          store_(store)
    {
        if (store) {
            module_ = valid_module;
            crc_ = valid_crc;
            buffer_ = valid_buffer;
            id_ = buffer_id;
        }
    }
    void put(Rig &rig) const
    {
        *rig.lines() = *lines_;
        *rig.module().window() = window_;
        if (store_) {
            valid_module = module_;
            valid_crc = crc_;
            valid_buffer = buffer_;
            buffer_id = id_;
        }
    }
    const uint8_t *mem() const { return lines_->eeprom.mem; }

  private:
    std::unique_ptr<struct bus_lines> lines_;
    struct reg_window window_;
    bool store_;
    struct module_part module_ = {};
    struct crc_part crc_ = {};
    struct buffer_part buffer_ = {};
    u8 id_ = 0;
};

struct Tally {
    uint64_t tried = 0, torn = 0;
    uint64_t failed_loads = 0, made_unreadable = 0, neither_old_nor_new = 0, changed_outside = 0;
    uint64_t faulty_cuts = 0; // cut points after which anything above went wrong
    std::vector<std::string> first_faults;

    uint64_t faults() const
    {
        return failed_loads + made_unreadable + neither_old_nor_new + changed_outside;
    }

    void fault(uint64_t &counter, const std::string &what)
    {
        counter++;
        if (first_faults.size() < 3)
            first_faults.push_back(what);
    }
};

void trace_cycles(void *ctx, uint64_t op, enum bus_operation kind)
{
    if (kind == BUS_OP_WRITE_CYCLE)
        static_cast<std::set<uint64_t> *>(ctx)->insert(op);
}

class Bench
{
  public:
    explicit Bench(const Scenario &s) : s_(s) {}

    // Set-up, the fault, the pending slot of a load run, the snapshot, and
    // the operations of an uncut run.
    void prepare()
    {
        rig_.fill(s_.blank); // the first load writes the default layout
        ASSERT_EQ(rig_.load(), 0);
        if (s_.spare_partition)
            bus_lines_set_stuck_page(rig_.lines(), PARAM_FIRST_PAGE + 1, 1);
        ASSERT_EQ(run_writes(rig_, s_.setup), s_.setup.size());
        ASSERT_EQ(valid_module.syspara_index, s_.spare_partition ? 1 : 0);
        for (unsigned page : s_.stuck)
            bus_lines_set_stuck_page(rig_.lines(), page, 1);
        ASSERT_EQ(rig_.reload(), 0); // the run starts on a freshly loaded driver
        p0_ = syspara_first_page(&valid_module);
        high_water_ = valid_module.syspara_valid_page_cnt;
        baseline_ = area_view(rig_);
        before_.assign(rig_.mem(), rig_.mem() + AT24C512_SIZE);
        versions_ = page_versions(before_.data(), p0_, s_.writes);
        if (s_.run == Run::Writes) {
            snapshot_ = std::make_unique<Snapshot>(rig_, true);
            operations_ = uncut_run();
            // the snapshot stands for a load: the same run after a real one
            const std::vector<uint8_t> after(rig_.mem(), rig_.mem() + AT24C512_SIZE);
            rig_.unload();
            memcpy(rig_.mem(), snapshot_->mem(), AT24C512_SIZE);
            ASSERT_EQ(rig_.load(), 0);
            bus_lines_reset_counts(rig_.lines());
            run_writes(rig_, s_.writes);
            EXPECT_EQ(bus_lines_operations(rig_.lines()), operations_);
            EXPECT_EQ(memcmp(rig_.mem(), after.data(), after.size()), 0);
        } else {
            leave_slot_pending();
            snapshot_ = std::make_unique<Snapshot>(rig_, false);
            operations_ = uncut_run();
            Tally uncut;
            check(0, uncut);
            EXPECT_EQ(uncut.first_faults, std::vector<std::string>{});
        }
        ASSERT_GT(operations_, 0u);
    }

    void cut_all(int shard, Tally &tally)
    {
        const uint64_t stride = setting("FCT_POWER_CUT_STRIDE", FCT_POWER_CUT_STRIDE);
        const uint64_t seeds = setting("FCT_POWER_CUT_SEEDS", 1);
        for (uint64_t k = 1; k <= operations_; k++) {
            if (k % kShards != static_cast<uint64_t>(shard))
                continue;
            const bool cycle = write_cycles_.count(k) != 0;
            if (!cycle && (k / kShards) % stride != 0)
                continue;
            for (uint64_t seed = 0; seed < (cycle ? seeds : 1); seed++) {
                const uint64_t faults = tally.faults();
                tally.tried++;
                tally.torn += cycle;
                cut_at(k, static_cast<uint32_t>(k * 7919 + seed * 104729 + shard), tally);
                tally.faulty_cuts += tally.faults() != faults;
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
    }

    uint64_t operations() const { return operations_; }

  private:
    uint64_t uncut_run()
    {
        if (s_.run == Run::Load)
            rig_.unload();
        snapshot_->put(rig_);
        bus_lines_reset_counts(rig_.lines());
        bus_lines_trace(rig_.lines(), trace_cycles, &write_cycles_);
        if (s_.run == Run::Writes)
            EXPECT_EQ(run_writes(rig_, s_.writes), s_.writes.size());
        else
            EXPECT_EQ(rig_.load(), 0);
        bus_lines_trace(rig_.lines(), nullptr, nullptr);
        return bus_lines_operations(rig_.lines());
    }

    // Cuts the writes at the write cycle of the torn page, with the driver
    // unloaded and the power back on afterwards.
    void leave_slot_pending()
    {
        const Snapshot start(rig_, true);
        uint64_t first_cycle = 0; // the operation that first changes the torn page
        {
            struct bus_lines *lines = rig_.lines();
            const ProgrammedHook hook(rig_, [&](unsigned page) {
                if (page == s_.torn_page && first_cycle == 0)
                    first_cycle = bus_lines_operations(lines);
            });
            bus_lines_reset_counts(rig_.lines());
            run_writes(rig_, s_.writes);
        }
        ASSERT_GT(first_cycle, 0u) << "page " << s_.torn_page << " is not written";
        start.put(rig_);
        bus_lines_reset_counts(rig_.lines());
        bus_lines_arm_power_cut(rig_.lines(), first_cycle, 1);
        EXPECT_EQ(run_writes(rig_, s_.writes), 0u);
        ASSERT_TRUE(bus_lines_power_failed(rig_.lines()));
        rig_.unload();
        bus_lines_power_on(rig_.lines());
    }

    void cut_at(uint64_t k, uint32_t seed, Tally &tally)
    {
        SCOPED_TRACE(std::string(s_.name) + ": cut at operation " + std::to_string(k) + " of " +
                     std::to_string(operations_));
        size_t completed = 0;
        if (s_.run == Run::Writes) {
            if (!rig_.module().loaded()) {
                snapshot_->put(rig_);
                ASSERT_EQ(rig_.load(), 0);
            }
            snapshot_->put(rig_);
            bus_lines_reset_counts(rig_.lines());
            bus_lines_arm_power_cut(rig_.lines(), k, seed);
            completed = run_writes(rig_, s_.writes);
        } else {
            rig_.unload();
            snapshot_->put(rig_);
            bus_lines_reset_counts(rig_.lines());
            bus_lines_arm_power_cut(rig_.lines(), k, seed);
            rig_.load();
        }
        ASSERT_TRUE(bus_lines_power_failed(rig_.lines()));
        rig_.unload();
        bus_lines_power_on(rig_.lines());
        if (rig_.load() != 0) {
            tally.fault(tally.failed_loads, "the load failed after a cut at " + std::to_string(k));
            return;
        }
        check(completed, tally);
        simkernel::log_clear();
    }

    // After a cut and a load: the run's pages old or new, the other pages as
    // before, nothing changed outside the run's range.
    void check(size_t completed, Tally &tally)
    {
        const std::string at = " (cut " + std::to_string(tally.tried) + ")";
        const int fd = rig_.open();
        ASSERT_GE(fd, 0);
        for (const auto &[p, v] : versions_) {
            // versions the writes completed before the cut must have reached
            const size_t least =
                static_cast<size_t>(writes_touching_before(s_.writes, completed, p));
            Page got;
            if (pread_at(fd, static_cast<off_t>(p) * E2P_PAGE, got.data(), E2P_PAGE) != E2P_PAGE) {
                // a page never written (an erased module's) may stay so until a
                // write of it has completed
                if (least > 0 || baseline_[p].readable)
                    tally.fault(tally.made_unreadable,
                                "page " + std::to_string(p) + " unreadable" + at);
                continue;
            }
            bool found = false;
            for (size_t i = least; i < v.size() && !found; i++)
                found = got == v[i];
            if (!found)
                tally.fault(tally.neither_old_nor_new,
                            "page " + std::to_string(p) + " is neither old nor new" + at);
        }
        plat_close(fd);
        const std::vector<PageView> view = area_view(rig_);
        for (unsigned p = 0; p < SYSPARA_PAGES; p++) {
            if (versions_.count(p) || !baseline_[p].readable)
                continue;
            if (!view[p].readable)
                tally.fault(tally.made_unreadable,
                            "page " + std::to_string(p) + " unreadable" + at);
            else if (view[p].bytes != baseline_[p].bytes)
                tally.fault(tally.neither_old_nor_new,
                            "page " + std::to_string(p) + " changed" + at);
        }
        // On the EEPROM, outside the run's pages: the partition in use as it
        // was; the other one only where a switch carries the written pages over.
        for (unsigned e = PARAM_FIRST_PAGE; e < CRC_FIRST_PAGE; e++) {
            const unsigned p = (e - PARAM_FIRST_PAGE) % SYSPARA_PAGES;
            const bool in_use = e >= p0_ && e < p0_ + SYSPARA_PAGES;
            if (versions_.count(p) || (!in_use && p < high_water_))
                continue;
            if (memcmp(&rig_.mem()[e * E2P_PAGE], &before_[e * E2P_PAGE], E2P_PAGE) != 0)
                tally.fault(tally.changed_outside,
                            "EEPROM page " + std::to_string(e) + " changed" + at);
        }
    }

    const Scenario &s_;
    Rig rig_;
    std::unique_ptr<Snapshot> snapshot_;
    std::vector<uint8_t> before_; // the EEPROM before the run's writes
    std::vector<PageView> baseline_;
    Versions versions_;
    unsigned p0_ = PARAM_FIRST_PAGE; // the parameter partition in use when the run starts
    unsigned high_water_ = 0;        // and its high-water mark
    uint64_t operations_ = 0;
    std::set<uint64_t> write_cycles_;
};

// The tries write millions of kernel log lines nobody reads.
class QuietLog
{
  public:
    QuietLog() { simkernel::set_log_capture(false); }
    ~QuietLog() { simkernel::set_log_capture(true); }
};

class PowerCut : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(PowerCut, EveryPageReadsOldOrNewAfterTheCut)
{
    const Scenario &s = scenarios()[std::get<0>(GetParam())];
    const int shard = std::get<1>(GetParam());
    const QuietLog quiet;
    Bench bench(s);
    bench.prepare();
    if (HasFatalFailure())
        return;
    Tally t;
    bench.cut_all(shard, t);
    printf("power cut %s, shard %d of %d: %llu cut points (%llu in write cycles) of %llu bus "
           "operations; %llu cut points with a fault: failed loads %llu, pages made unreadable "
           "%llu, pages neither old nor new %llu, pages changed outside the writes %llu\n",
           s.name, shard, kShards, static_cast<unsigned long long>(t.tried),
           static_cast<unsigned long long>(t.torn),
           static_cast<unsigned long long>(bench.operations()),
           static_cast<unsigned long long>(t.faulty_cuts),
           static_cast<unsigned long long>(t.failed_loads),
           static_cast<unsigned long long>(t.made_unreadable),
           static_cast<unsigned long long>(t.neither_old_nor_new),
           static_cast<unsigned long long>(t.changed_outside));
    EXPECT_GT(t.tried, 0u);
    EXPECT_EQ(t.faults(), 0u);
    for (const auto &what : t.first_faults)
        ADD_FAILURE() << s.name << ": " << what;
}

std::string name_of(const ::testing::TestParamInfo<std::tuple<int, int>> &info)
{
    return std::string(scenarios()[std::get<0>(info.param)].name) + "_shard" +
           std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PowerCut,
                         ::testing::Combine(::testing::Range(0,
                                                             static_cast<int>(scenarios().size())),
                                            ::testing::Range(0, kShards)),
                         name_of);

} // namespace
