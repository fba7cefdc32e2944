#include "app/optical/ctrlout_register.h"
#include "app/optical/opm_eeprom_bus.h"
#include "sim/hw/bus_lines_model.h"
#include "tests/optical/started_module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

using optical_test::StartedModule;

constexpr unsigned kWriteProtect = 0x20;

std::vector<uint8_t> Pattern()
{
    std::vector<uint8_t> page(EEPROM_PAGE_BYTES);
    for (int i = 0; i < EEPROM_PAGE_BYTES; i++)
        page[i] = static_cast<uint8_t>(i);
    return page;
}

std::vector<uint8_t> EepromPage(bus_lines &bus, unsigned page)
{
    const uint8_t *cells = bus.eeprom.mem + page * EEPROM_PAGE_BYTES;
    return std::vector<uint8_t>(cells, cells + EEPROM_PAGE_BYTES);
}

TEST_F(StartedModule, UserSpaceBusWritesAndReadsAPageBack)
{
    std::vector<uint8_t> page = Pattern();
    page[5] = 0xa5;
    EXPECT_EQ(eeprom_write_check(4, page.data()), 0);
    EXPECT_EQ(EepromPage(station->module_bus(), 4), page);
    // The write protection stays lifted until the caller writes register 1.
    EXPECT_EQ(Register(0x01) & kWriteProtect, 0u);
}

TEST_F(StartedModule, PageThatDoesNotTakeTheDataFailsTheCheck)
{
    bus_lines_set_stuck_page(&station->module_bus(), 4, 1);
    std::vector<uint8_t> page = Pattern();
    EXPECT_EQ(eeprom_write_check(4, page.data()), -999);
}

TEST_F(StartedModule, MissingEepromFailsTheCheck)
{
    bus_lines_set_present(&station->module_bus(), BUS_DEVICE_EEPROM, 0);
    std::vector<uint8_t> page = Pattern();
    EXPECT_EQ(eeprom_write_check(4, page.data()), -999);
}

TEST_F(StartedModule, EepromCheckLeavesTheStorageLayoutAlone)
{
    bus_lines &bus = station->module_bus();
    const std::vector<uint8_t> layout_copy = EepromPage(bus, 1);
    EXPECT_EQ(OpmEepromCheck(), 0);
    EXPECT_EQ(EepromPage(bus, OPM_EEPROM_TEST_PAGE), Pattern());
    EXPECT_EQ(EepromPage(bus, 1), layout_copy);
    // A fresh FPGA and the idle control value: write protection back on.
    EXPECT_EQ(Register(0x01), 0x7f8);
}

// The bus lines share register 1 with the visible light, whose worker
// flips bit 0 with read-modify-writes while the operator goes on to the
// module: a worker that never pauses makes any write-back of a value read
// before a line change likely, and the check then fails on a good module.
TEST_F(StartedModule, EepromCheckPassesWhileTheLightsWorkerRewritesTheRegister)
{
    std::atomic<bool> stop{false};
    std::thread light([&stop] {
        for (unsigned bit = 1; !stop; bit ^= 1)
            UpdateCtrlOutReg(1, bit, 0, nullptr);
    });
    int failed = 0;
    for (int round = 0; round < 5; round++)
        failed += OpmEepromCheck() != 0;
    stop = true;
    light.join();
    EXPECT_EQ(failed, 0);
}

// A line-action function that only counts clock pulses: a byte out is
// nine (eight bits and the acknowledge), a start and a stop one each.
int iClockPulses;
U08 CountClocks(U08 action)
{
    if (action == I2C_ACTION_SCL_HIGH)
        iClockPulses++;
    return 0;
}

TEST(UserSpaceBus, AddressWidthChoosesTheAddressBytes)
{
    struct Case {
        int width;
        int bytes; // device byte, address bytes, one data byte
    };
    for (const Case &c : {Case{2, 4}, Case{1, 3}, Case{0, 2}, Case{3, 2}}) {
        I2C_Action = CountClocks;
        iClockPulses = 0;
        U08 data = 0x5a;
        EXPECT_EQ(I2C_WriteREG(c.width, 0x1234, &data, 1), 0);
        EXPECT_EQ(iClockPulses, 9 * c.bytes + 2) << "width " << c.width;
    }
    I2C_Action = nullptr;
}

} // namespace
