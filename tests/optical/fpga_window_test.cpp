/*
 * Tests the simulated FPGA register window: what it reads before and after configuration, how
 * control outputs reach the bus lines, and how an acquisition runs from start through ready and
 * capture to the data port. The window gets its time, samples and bus lines from the test, so
 * results do not depend on real time or hardware. A new window is unconfigured and drops writes,
 * so most tests call Configure first.
 */
#include "sim/hw/fpga_window.h"
#include "tests/optical/bus_lines_probe.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// The window's clock is a plain function without a context argument, so the time lives at file
// level. It moves when a test moves it and is reset for each test.
uint64_t testNowUs;
uint64_t TestClock()
{
    return testNowUs;
}

// Tests name registers by index, while the window takes byte addresses of 16-bit registers: index
// 0x07 is address 14.
uint16_t Read(fpga_window &w, unsigned index)
{
    return fpga_window_read16(&w, index * 2);
}
void Write(fpga_window &w, unsigned index, uint16_t value)
{
    fpga_window_write16(&w, index * 2, value);
}

// Sample i of a capture is 1000 + 3 i.
void RampCapture(void *, uint16_t *samples, unsigned int count)
{
    for (unsigned int i = 0; i < count; i++)
        samples[i] = static_cast<uint16_t>(1000 + 3 * i);
}

class FpgaWindow : public ::testing::Test
{
  protected:
    FpgaWindow() : window(std::make_unique<fpga_window>())
    {
        testNowUs = 0;
        fpga_window_init(window.get(), TestClock);
        window->lines = &lines;
        window->capture = RampCapture;
    }

    void Configure() { fpga_window_set_configured(window.get(), 1); }

    std::unique_ptr<fpga_window> window;
    bus_lines lines;
};

TEST_F(FpgaWindow, UnconfiguredFpgaReadsAllOnesAndLosesWrites)
{
    for (unsigned index : {0x01u, 0x07u, 0x13u, 0x17u, 0x39u})
        EXPECT_EQ(Read(*window, index), 0xffff) << index;
    Write(*window, 0x07, 0x123);
    Write(*window, 0x01, 0x7f8);
    EXPECT_TRUE(lines.written.empty());
    Configure();
    // Configuring drives the released state onto the bus by itself, and the two earlier writes do
    // not reappear.
    EXPECT_EQ(lines.written, std::vector<uint16_t>{FPGA_CTRLOUT_RELEASED});
    EXPECT_EQ(Read(*window, 0x07), 0);
    EXPECT_EQ(Read(*window, 0x01), FPGA_CTRLOUT_RELEASED);
}

TEST_F(FpgaWindow, RegistersHoldTheirValuesUntilTheNextConfiguration)
{
    Configure();
    // The value depends on the index, so two registers sharing storage would be noticed when they
    // are read back.
    for (unsigned index = 0x1a; index <= 0x39; index++)
        Write(*window, index, static_cast<uint16_t>(0x100 + index));
    Write(*window, 0x0a, 0x0fff);
    for (unsigned index = 0x1a; index <= 0x39; index++)
        EXPECT_EQ(Read(*window, index), 0x100 + index);
    EXPECT_EQ(fpga_window_peek(window.get(), 0x0a), 0x0fff);
    // This is the first address past the last register; it reads all ones even though the FPGA is
    // configured.
    EXPECT_EQ(fpga_window_read16(window.get(), FPGA_WINDOW_REGS * 2), 0xffff);

    fpga_window_set_configured(window.get(), 0);
    EXPECT_EQ(Read(*window, 0x0a), 0xffff);
    Configure();
    EXPECT_EQ(Read(*window, 0x0a), 0);
}

TEST_F(FpgaWindow, ControlOutputsDriveTheBusLines)
{
    Configure();
    // Drops the write that configuring made, so that the two below stand alone.
    lines.written.clear();
    Write(*window, FPGA_REG_CTRLOUT, 0x7f8);
    Write(*window, FPGA_REG_CTRLOUT, 0x7e0);
    EXPECT_EQ(lines.written, (std::vector<uint16_t>{0x7f8, 0x7e0}));
    Write(*window, FPGA_REG_CTRLOUT, 0x7f8);
    lines.held_low = 0x08; // the EEPROM acknowledges
    // A read returns the state of the lines, so a line held low hides its written bit: 0x7f8
    // without 0x08 is 0x7f0. The peek below still returns the written value.
    EXPECT_EQ(Read(*window, FPGA_REG_CTRLOUT), 0x7f0);
    EXPECT_EQ(fpga_window_peek(window.get(), FPGA_REG_CTRLOUT), 0x7f8);
}

TEST_F(FpgaWindow, AcquisitionIsReadyAfterItsTimeAndDeliversTheCountedSamples)
{
    Configure();
    Write(*window, FPGA_REG_ACQ_COUNT, 5);
    Write(*window, FPGA_REG_ACQ_CTRL, FPGA_ACQ_START);
    EXPECT_EQ(Read(*window, FPGA_REG_ACQ_CTRL), FPGA_ACQ_START);
    // Capturing before the acquisition is ready does nothing.
    Write(*window, FPGA_REG_ACQ_CTRL, FPGA_ACQ_CAPTURE);
    EXPECT_EQ(Read(*window, FPGA_REG_ACQ_CTRL) & FPGA_ACQ_DONE, 0);

    Write(*window, FPGA_REG_ACQ_CTRL, FPGA_ACQ_START);
    // One microsecond short of the ready time, to pin the limit exactly.
    testNowUs += FPGA_ACQ_READY_US - 1;
    EXPECT_EQ(Read(*window, FPGA_REG_ACQ_CTRL) & FPGA_ACQ_READY, 0);
    testNowUs += 1;
    EXPECT_EQ(Read(*window, FPGA_REG_ACQ_CTRL), FPGA_ACQ_READY | FPGA_ACQ_START);

    Write(*window, FPGA_REG_ACQ_CTRL, FPGA_ACQ_CAPTURE);
    EXPECT_EQ(Read(*window, FPGA_REG_ACQ_CTRL), FPGA_ACQ_READY | FPGA_ACQ_DONE | FPGA_ACQ_CAPTURE);
    // Five samples were asked for, the last being 1000 + 3 * 4 = 1012. Reading the port moves on
    // by one sample, and past the end it gives 0.
    for (uint16_t expected : {1000, 1003, 1006, 1009, 1012, 0})
        EXPECT_EQ(Read(*window, FPGA_REG_DATA_PORT), expected);

    Write(*window, FPGA_REG_ACQ_CTRL, 0);
    EXPECT_EQ(Read(*window, FPGA_REG_ACQ_CTRL), 0);
}

TEST_F(FpgaWindow, CaptureIsBoundedByTheAcquisitionMemory)
{
    Configure();
    // Asks for more samples than the memory holds; the capture stops at FPGA_ACQ_MAX_SAMPLES and
    // the next read gives 0.
    Write(*window, FPGA_REG_ACQ_COUNT, 0xffff);
    Write(*window, FPGA_REG_ACQ_CTRL, FPGA_ACQ_START);
    testNowUs += FPGA_ACQ_READY_US;
    Read(*window, FPGA_REG_ACQ_CTRL);
    Write(*window, FPGA_REG_ACQ_CTRL, FPGA_ACQ_CAPTURE);
    uint16_t last = 0;
    for (unsigned i = 0; i < FPGA_ACQ_MAX_SAMPLES; i++)
        last = Read(*window, FPGA_REG_DATA_PORT);
    EXPECT_EQ(last, static_cast<uint16_t>(1000 + 3 * (FPGA_ACQ_MAX_SAMPLES - 1)));
    EXPECT_EQ(Read(*window, FPGA_REG_DATA_PORT), 0);
}

TEST_F(FpgaWindow, RemembersTheLatestWritesInOrder)
{
    Configure();
    // Writes two values more than the trace holds, so 1 and 2 drop out. Position 0 is the newest
    // write, and the last position holds 3, the oldest one kept.
    for (uint16_t value = 1; value <= FPGA_WRITE_TRACE + 2; value++)
        Write(*window, 0x1a + value % 32, value);
    fpga_write write;
    ASSERT_TRUE(fpga_window_recent_write(window.get(), 0, &write));
    EXPECT_EQ(write.value, FPGA_WRITE_TRACE + 2);
    EXPECT_EQ(write.index, 0x1a + (FPGA_WRITE_TRACE + 2) % 32);
    ASSERT_TRUE(fpga_window_recent_write(window.get(), FPGA_WRITE_TRACE - 1, &write));
    EXPECT_EQ(write.value, 3);
    EXPECT_FALSE(fpga_window_recent_write(window.get(), FPGA_WRITE_TRACE, &write));
}

} // namespace
