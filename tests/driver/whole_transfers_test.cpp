// Whole transfers (sim/hw/i2c_transfers.h), which the storage fuzzer's
// build of the driver makes, against the driver's own bit-banged ones: one
// script of transfers through the driver on the module's lines and through
// the engine on a twin of its devices, with every result, byte read, EEPROM
// cell and bus operation compared, under the models' faults and with the
// power cut at every bus operation of the script.
#include "tests/driver/driver_rig.h"

#include "sim/hw/bus_lines_alloc.h"
#include "sim/hw/i2c_transfers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace drvtest;

namespace
{

enum class Op { Write, Read, Wait, Enable, Protect };

struct Step {
    Op op;
    bool sensor = false;
    uint8_t dev = E2P_ADDRESS;
    uint32_t addr = 0;
    int width = 2;
    int len = 0;
};

// Each write refused or waited out before the next transfer, so that the
// driver's line changes, which take simulated time, and whole transfers,
// which take none, find the EEPROM busy at the same steps.
const Step kScript[] = {
    {Op::Enable},
    {Op::Write, false, E2P_ADDRESS, 0x0184, 2, 12},
    {Op::Read, false, E2P_ADDRESS, 0x0180, 2, 4}, // refused: the write cycle runs
    {Op::Wait},
    {Op::Read, false, E2P_ADDRESS, 0x0180, 2, 20},
    {Op::Read, false, E2P_ADDRESS, 0, 0, 3},       // on from the pointer
    {Op::Write, false, E2P_ADDRESS, 0x0B7E, 2, 4}, // rolls over inside the page
    {Op::Wait},
    {Op::Read, false, E2P_ADDRESS, 0x0B7C, 2, 8},
    {Op::Read, true, LM75_ADDRESS, 0, 1, 2},
    {Op::Write, false, 0x52, 0x0010, 2, 2}, // nobody answers
    {Op::Protect},
    {Op::Write, false, E2P_ADDRESS, 0x0200, 2, 3}, // data refused
    {Op::Enable},
    {Op::Write, false, E2P_ADDRESS, 0x0301, 3, 2}, // the third address byte is data
    {Op::Wait},
    {Op::Read, false, E2P_ADDRESS, 0x0300, 1, 6}, // one address byte, then a page from 0x03
    {Op::Protect},
};

std::vector<uint8_t> DataFor(const Step &s)
{
    std::vector<uint8_t> data(static_cast<size_t>(s.len));
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>((s.addr + i) * 37 + 11);
    return data;
}

// What a run of the script gave: each transfer's result (0 or 1 for no
// acknowledge), the bytes read, and the bus operations by kind.
struct Outcome {
    std::vector<int> results;
    std::vector<uint8_t> bytes;
    std::vector<int> operations;
};

void Record(void *ctx, uint64_t, enum bus_operation kind)
{
    static_cast<Outcome *>(ctx)->operations.push_back(kind);
}

// One side: runs a transfer (reading when `read`) and returns its result,
// or sets the write protection.
struct Side {
    std::function<int(const Step &, bool read, uint8_t *data)> transfer;
    std::function<void(bool on)> protect;
};

Outcome RunScript(struct bus_lines *lines, const Side &side)
{
    Outcome out;
    bus_lines_trace(lines, Record, &out);
    for (const Step &s : kScript) {
        std::vector<uint8_t> data = DataFor(s);
        switch (s.op) {
        case Op::Write:
        case Op::Read:
            out.results.push_back(side.transfer(s, s.op == Op::Read, data.data()) != 0);
            if (s.op == Op::Read)
                out.bytes.insert(out.bytes.end(), data.begin(), data.end());
            break;
        case Op::Wait:
            plat_sleep_us(10000);
            break;
        case Op::Enable:
        case Op::Protect:
            side.protect(s.op == Op::Protect);
            break;
        }
    }
    bus_lines_trace(lines, nullptr, nullptr);
    return out;
}

class WholeTransfers : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        simplat::set_counting_clock();
        rig.fill(0);
        ASSERT_EQ(rig.load(), 0);
        struct bus_lines_config config = {};
        config.now_us = [](void *) { return plat_monotonic_us(); };
        twin = bus_lines_create(&config);
        ASSERT_NE(twin, nullptr);
        for (size_t i = 0; i < AT24C512_SIZE; i++)
            image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }
    void TearDown() override { bus_lines_destroy(twin); }

    // Both sides from the same cells, powered, with their counts at zero.
    void Reset()
    {
        for (struct bus_lines *lines : {rig.lines(), twin}) {
            memcpy(lines->eeprom.mem, image.data(), AT24C512_SIZE);
            bus_lines_power_on(lines);
            lines->eeprom.pointer = 0;
            bus_lines_reset_counts(lines);
        }
    }

    // The driver's transfers on the module's lines.
    Outcome RunDriver()
    {
        const Side side = {
            [](const Step &s, bool read, uint8_t *data) {
                const struct i2c_bus *bus = s.sensor ? &lm75_tmp : &eeprom_at24;
                const int ret = read ? i2c_read(bus, s.dev, s.addr, s.width, data, s.len)
                                     : i2c_write(bus, s.dev, s.addr, s.width, data, s.len);
                EXPECT_TRUE(ret == 0 || ret == OPT_ENOACK) << ret;
                return ret;
            },
            [](bool on) { on ? eeprom_write_protect() : eeprom_write_enable(); },
        };
        return RunScript(rig.lines(), side);
    }

    // The same transfers whole, on the twin.
    Outcome RunWhole()
    {
        struct bus_lines *lines = twin;
        const Side side = {
            [lines](const Step &s, bool read, uint8_t *data) {
                struct i2c_engine *e = s.sensor ? &lines->tmp : &lines->e2p;
                return read ? i2c_transfer_read(e, s.dev, s.addr, s.width, data, s.len)
                            : i2c_transfer_write(e, s.dev, s.addr, s.width, data, s.len);
            },
            [lines](bool on) {
                bus_lines_write(lines,
                                on ? lines->ctrlout | BUS_E2P_WP : lines->ctrlout & ~BUS_E2P_WP);
            },
        };
        return RunScript(lines, side);
    }

    // Runs the script on both sides and expects the same of them.
    void ExpectAlike(const std::string &what,
                     const std::function<void(struct bus_lines *)> &arm = nullptr)
    {
        SCOPED_TRACE(what);
        Reset();
        if (arm) {
            arm(rig.lines());
            arm(twin);
        }
        const Outcome driver = RunDriver();
        const Outcome whole = RunWhole();
        EXPECT_EQ(whole.results, driver.results);
        EXPECT_EQ(whole.bytes, driver.bytes);
        EXPECT_EQ(whole.operations, driver.operations);
        EXPECT_EQ(memcmp(twin->eeprom.mem, rig.mem(), AT24C512_SIZE), 0);
        EXPECT_EQ(bus_lines_power_failed(twin), bus_lines_power_failed(rig.lines()));
    }

    Rig rig;
    struct bus_lines *twin = nullptr;
    std::vector<uint8_t> image = std::vector<uint8_t>(AT24C512_SIZE);
};

TEST_F(WholeTransfers, MatchTheDriversLinesUnderEveryFaultOfTheModels)
{
    ExpectAlike("healthy");
    const Outcome healthy = RunWhole();
    // The script reaches what it is meant to: refusals and written cells.
    EXPECT_EQ(healthy.results, (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0}));

    ExpectAlike("EEPROM absent",
                [](struct bus_lines *l) { bus_lines_set_present(l, BUS_DEVICE_EEPROM, 0); });
    ExpectAlike("sensor absent",
                [](struct bus_lines *l) { bus_lines_set_present(l, BUS_DEVICE_SENSOR, 0); });
    ExpectAlike("a read refused",
                [](struct bus_lines *l) { bus_lines_refuse(l, 1, 0x0180, 0x20, 1); });
    ExpectAlike("a write refused",
                [](struct bus_lines *l) { bus_lines_refuse(l, 0, 0x0B00, 0x80, 1); });
    ExpectAlike("a stuck page", [](struct bus_lines *l) { bus_lines_set_stuck_page(l, 3, 1); });
    for (struct bus_lines *lines : {rig.lines(), twin}) {
        bus_lines_set_present(lines, BUS_DEVICE_EEPROM, 1);
        bus_lines_set_present(lines, BUS_DEVICE_SENSOR, 1);
        bus_lines_refuse(lines, 1, 0, 0, 0);
        bus_lines_refuse(lines, 0, 0, 0, 0);
        bus_lines_set_stuck_page(lines, 3, 0);
    }
}

TEST_F(WholeTransfers, MatchTheDriversLinesWithThePowerCutAtEveryBusOperation)
{
    Reset();
    const uint64_t operations = RunWhole().operations.size();
    ASSERT_GT(operations, 100u);
    for (uint64_t k = 1; k <= operations + 1; k++) {
        ExpectAlike("cut at operation " + std::to_string(k),
                    [k](struct bus_lines *l) { bus_lines_arm_power_cut(l, k, 7); });
        if (HasFailure())
            return;
    }
}

} // namespace
