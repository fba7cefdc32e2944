// Power-loss safety of the parameter area: the power fails at every bus
// operation of a write, one cut per run. A bus operation is a start, a
// stop, a byte received or sent by a device, or the EEPROM's write cycle
// (a cut there leaves the page torn: each byte old, new or garbage).
//
// After each cut the driver is loaded again: the load must succeed; every
// page of the written range reads back without error as one whole version
// of itself (old or new, never a mix); a write the driver had reported
// complete before the cut reads back new; and the parameter pages outside
// the range are unchanged on the EEPROM.
//
// Each scenario is split into shards that run as separate tests. Builds
// with sanitizers try a deterministic sample of the cut points (every
// write cycle and every FCT_POWER_CUT_STRIDE-th other operation).
#include "tests/driver/driver_rig.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#ifndef FCT_POWER_CUT_STRIDE
#define FCT_POWER_CUT_STRIDE 1
#endif

using namespace drvtest;

namespace
{

constexpr int kShards = 8;
constexpr unsigned kP0 = PARAM_FIRST_PAGE; // partition 0, the one in use throughout

struct Write {
    off_t pos;
    std::vector<uint8_t> bytes;
};

struct Scenario {
    const char *name;
    std::vector<Write> setup; // completed before the run, never cut
    std::vector<Write> run;   // the writes the cuts fall into
};

const std::vector<Scenario> &scenarios()
{
    static const std::vector<Scenario> all = {
        // the tuning record stored for the first time on a fresh layout
        {"fresh_record", {}, {{0, pattern(96, 11)}}},
        // the same store over an existing record
        {"rewrite_record", {{0, pattern(96, 11)}}, {{0, pattern(96, 77)}}},
        // two pages from the middle of page 0, raising the high-water mark
        // from 1 to 2, then a short write into page 1 once that one is done
        {"multi_page", {{0, pattern(96, 11)}}, {{64, pattern(160, 40)}, {140, pattern(10, 200)}}},
    };
    return all;
}

// The versions each page of the area goes through during the run.
using Versions = std::map<unsigned, std::vector<Page>>;

Versions page_versions(const uint8_t *before, const std::vector<Write> &writes)
{
    Versions v;
    for (const auto &w : writes) {
        const unsigned first = static_cast<unsigned>(w.pos / E2P_PAGE);
        const unsigned last = static_cast<unsigned>((w.pos + w.bytes.size() - 1) / E2P_PAGE);
        for (unsigned p = first; p <= last; p++) {
            if (v[p].empty()) {
                Page old;
                memcpy(old.data(), &before[(kP0 + p) * E2P_PAGE], E2P_PAGE);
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

// How many of the run's writes touching page p come before write `index`.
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

void run_writes(Rig &rig, const std::vector<Write> &writes, size_t *completed)
{
    const int fd = rig.open();
    ASSERT_GE(fd, 0);
    for (const auto &w : writes) {
        const ssize_t n = pwrite_at(fd, w.pos, w.bytes.data(), w.bytes.size());
        if (bus_lines_power_failed(rig.lines()))
            break;
        ASSERT_EQ(n, static_cast<ssize_t>(w.bytes.size()));
        (*completed)++;
    }
    plat_close(fd);
}

struct Reference {
    std::vector<uint8_t> before;
    uint64_t operations = 0;
    std::set<uint64_t> write_cycles;
};

void trace_cycles(void *ctx, uint64_t op, enum bus_operation kind)
{
    if (kind == BUS_OP_WRITE_CYCLE)
        static_cast<std::set<uint64_t> *>(ctx)->insert(op);
}

// The EEPROM before the run, and the operations of an uncut run.
Reference prepare(Rig &rig, const Scenario &s)
{
    Reference ref;
    rig.fill(0); // a zeroed EEPROM: the first load writes the default layout
    EXPECT_EQ(rig.load(), 0);
    size_t done = 0;
    run_writes(rig, s.setup, &done);
    rig.unload();
    ref.before.assign(rig.mem(), rig.mem() + AT24C512_SIZE);

    EXPECT_EQ(rig.load(), 0);
    bus_lines_reset_counts(rig.lines());
    bus_lines_trace(rig.lines(), trace_cycles, &ref.write_cycles);
    done = 0;
    run_writes(rig, s.run, &done);
    bus_lines_trace(rig.lines(), nullptr, nullptr);
    ref.operations = bus_lines_operations(rig.lines());
    EXPECT_EQ(done, s.run.size());
    rig.unload();
    return ref;
}

class PowerCut : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(PowerCut, EveryPageReadsOldOrNewAfterTheCut)
{
    const Scenario &s = scenarios()[std::get<0>(GetParam())];
    const int shard = std::get<1>(GetParam());
    Rig rig;
    const Reference ref = prepare(rig, s);
    ASSERT_GT(ref.operations, 0u);
    const Versions versions = page_versions(ref.before.data(), s.run);
    std::set<unsigned> written_e2p_pages;
    for (const auto &entry : versions)
        written_e2p_pages.insert(kP0 + entry.first);

    uint64_t tried = 0, torn = 0;
    for (uint64_t k = 1; k <= ref.operations; k++) {
        if (k % kShards != static_cast<uint64_t>(shard))
            continue;
        const bool cycle = ref.write_cycles.count(k) != 0;
        if (!cycle && (k / kShards) % FCT_POWER_CUT_STRIDE != 0)
            continue;
        SCOPED_TRACE(std::string(s.name) + ": cut at operation " + std::to_string(k) + " of " +
                     std::to_string(ref.operations));
        tried++;
        torn += cycle;

        // the state before the run, power on, driver loaded
        memcpy(rig.mem(), ref.before.data(), AT24C512_SIZE);
        bus_lines_power_on(rig.lines());
        ASSERT_EQ(rig.load(), 0);
        bus_lines_reset_counts(rig.lines());
        bus_lines_arm_power_cut(rig.lines(), k, static_cast<uint32_t>(k * 7919 + shard));
        size_t completed = 0;
        run_writes(rig, s.run, &completed);
        ASSERT_TRUE(bus_lines_power_failed(rig.lines()));
        rig.unload();

        // power back: the module loads and every page is one whole version
        bus_lines_power_on(rig.lines());
        ASSERT_EQ(rig.load(), 0) << "the load failed after the cut";
        const int fd = rig.open();
        ASSERT_GE(fd, 0);
        for (const auto &entry : versions) {
            const unsigned p = entry.first;
            const auto &v = entry.second;
            Page got;
            ASSERT_EQ(pread_at(fd, static_cast<off_t>(p) * E2P_PAGE, got.data(), E2P_PAGE),
                      E2P_PAGE)
                << "page " << p << " unreadable, errno " << errno;
            // versions the writes completed before the cut must have reached
            const size_t least = static_cast<size_t>(writes_touching_before(s.run, completed, p));
            bool found = false;
            for (size_t i = least; i < v.size() && !found; i++)
                found = got == v[i];
            ASSERT_TRUE(found) << "page " << p << " is neither old nor new (at least version "
                               << least << " of " << v.size() - 1 << ")";
        }
        plat_close(fd);
        // the parameter pages outside the range kept their bytes
        for (unsigned e = kP0; e < CRC_FIRST_PAGE; e++) {
            if (written_e2p_pages.count(e))
                continue;
            ASSERT_EQ(memcmp(&rig.mem()[e * E2P_PAGE], &ref.before[e * E2P_PAGE], E2P_PAGE), 0)
                << "EEPROM page " << e << " changed";
        }
        rig.unload();
        simkernel::log_clear();
    }
    printf("power cut %s, shard %d of %d: tried %llu cut points (%llu in write cycles) of %llu "
           "bus operations\n",
           s.name, shard, kShards, static_cast<unsigned long long>(tried),
           static_cast<unsigned long long>(torn), static_cast<unsigned long long>(ref.operations));
    RecordProperty("cut_points_tried", static_cast<int>(tried));
    RecordProperty("bus_operations", static_cast<int>(ref.operations));
    EXPECT_GT(tried, 0u);
}

std::string name_of(const ::testing::TestParamInfo<std::tuple<int, int>> &info)
{
    return std::string(scenarios()[std::get<0>(info.param)].name) + "_shard" +
           std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PowerCut,
                         ::testing::Combine(::testing::Range(0, 3), ::testing::Range(0, kShards)),
                         name_of);

} // namespace
