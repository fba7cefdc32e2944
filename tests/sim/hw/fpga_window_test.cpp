/*
 * Exercises the simulated FPGA register window through its 16-bit accessors: what configuration
 * does to the registers, how control outputs reach the bus lines, the timed acquisition and the
 * trace of recent writes. One hand-set clock serves both the window and the bus lines, so time
 * moves only when a test advances it. The window starts unconfigured, and a test must call
 * Configure() before registers hold anything. An acquisition is started, left until ready,
 * captured and then drained through the data port.
 */
#include "sim/hw/bus_lines_alloc.h"
#include "sim/hw/fpga_window.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Shared by both clock callbacks. It outlives a single test, so the fixture sets it back to 0 each
// time.
uint64_t testNowUs;
uint64_t TestClock()
{
    return testNowUs;
}
uint64_t TestBusClock(void *)
{
    return testNowUs;
}

uint16_t Read(fpga_window &w, unsigned index)
{
    // The accessors take byte offsets: register 0x07 is at offset 0x0e.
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
        bus_lines_config config = {};
        config.now_us = TestBusClock;
        lines = bus_lines_create(&config);
        fpga_window_init(window.get(), TestClock);
        // Attached after fpga_window_init, so nothing the initialisation writes can displace them.
        window->lines = lines;
        window->capture = RampCapture;
    }
    // The fixture owns the bus lines through a raw pointer and must release them itself; the
    // window frees itself.
    ~FpgaWindow() override { bus_lines_destroy(lines); }

    void Configure() { fpga_window_set_configured(window.get(), 1); }

    std::unique_ptr<fpga_window> window;
    bus_lines *lines;
};

TEST_F(FpgaWindow, UnconfiguredFpgaReadsAllOnesAndLosesWrites)
{
    for (unsigned index : {0x01u, 0x07u, 0x13u, 0x17u, 0x39u})
        EXPECT_EQ(Read(*window, index), 0xffff) << index;
    Write(*window, 0x07, 0x123);
    Write(*window, 0x01, 0x0000);
    EXPECT_EQ(lines->ctrlout, FPGA_CTRLOUT_RELEASED);
    // Configuring afterwards shows that the earlier writes were dropped, not deferred: register 7
    // reads 0 instead of 0x123, and register 1 the released pattern instead of 0.
    Configure();
    EXPECT_EQ(Read(*window, 0x07), 0);
    EXPECT_EQ(Read(*window, 0x01), FPGA_CTRLOUT_RELEASED);
}

TEST_F(FpgaWindow, RegistersHoldTheirValuesUntilTheNextConfiguration)
{
    Configure();
    // Each of the 32 registers gets a value of its own, 0x11a to 0x139, so two registers sharing
    // storage would show up.
    for (unsigned index = 0x1a; index <= 0x39; index++)
        Write(*window, index, static_cast<uint16_t>(0x100 + index));
    Write(*window, 0x0a, 0x0fff);
    for (unsigned index = 0x1a; index <= 0x39; index++)
        EXPECT_EQ(Read(*window, index), 0x100 + index);
    // Peek takes a register index, where the read below takes a byte offset, here the first one
    // past the window.
    EXPECT_EQ(fpga_window_peek(window.get(), 0x0a), 0x0fff);
    EXPECT_EQ(fpga_window_read16(window.get(), FPGA_WINDOW_REGS * 2), 0xffff);

    fpga_window_set_configured(window.get(), 0);
    EXPECT_EQ(Read(*window, 0x0a), 0xffff);
    Configure();
    EXPECT_EQ(Read(*window, 0x0a), 0);
}

// Drives the sensor bus (SCL bit 6, SDA bit 7) with the EEPROM bus idle.
void SensorLines(fpga_window &w, int scl, int sda)
{
    // For example, SCL high with SDA low gives 0x78, and both released give 0xf8.
    Write(w, FPGA_REG_CTRLOUT, static_cast<uint16_t>(0x38 | (scl ? 0x40 : 0) | (sda ? 0x80 : 0)));
}

// Addresses the temperature sensor for reading; true when it acknowledged,
// as seen on SDA through register 1.
bool AddressSensor(fpga_window &w)
{
    SensorLines(w, 1, 1);
    // SDA falling while SCL is high is the I2C start condition.
    SensorLines(w, 1, 0); // start
    SensorLines(w, 0, 0);
    // The shift binds before the OR, giving 0x9f: the 7-bit address 0x4f followed by the read bit.
    const uint8_t address = 0x4f << 1 | 1;
    for (int bit = 7; bit >= 0; bit--) {
        const int level = (address >> bit) & 1;
        // SDA changes only while SCL is low; a change while it is high would count as a start or
        // stop.
        SensorLines(w, 0, level);
        SensorLines(w, 1, level);
        SensorLines(w, 0, level);
    }
    SensorLines(w, 0, 1); // release SDA for the acknowledge
    SensorLines(w, 1, 1);
    // The written SDA bit is 1 here, so a 0 can only come from a device pulling the wire low.
    const bool acknowledged = (Read(w, FPGA_REG_CTRLOUT) & 0x80) == 0;
    SensorLines(w, 0, 1);
    // SDA goes low before SCL rises, so that its own rise afterwards makes the stop condition.
    SensorLines(w, 0, 0);
    SensorLines(w, 1, 0);
    SensorLines(w, 1, 1); // stop
    return acknowledged;
}

TEST_F(FpgaWindow, ControlOutputsAreTheBusLinesOfTheSensorAndTheEeprom)
{
    Configure();
    Write(*window, FPGA_REG_CTRLOUT, 0x7f8);
    EXPECT_EQ(lines->ctrlout, 0x7f8);
    EXPECT_TRUE(AddressSensor(*window));
    bus_lines_set_present(lines, BUS_DEVICE_SENSOR, 0);
    EXPECT_FALSE(AddressSensor(*window));
    // The register keeps what was written; only the wire is pulled low.
    EXPECT_EQ(fpga_window_peek(window.get(), FPGA_REG_CTRLOUT), 0xf8);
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

    // The clock has not moved since the first start, so readiness is due FPGA_ACQ_READY_US from
    // now: one microsecond earlier the ready bit must still be clear.
    Write(*window, FPGA_REG_ACQ_CTRL, FPGA_ACQ_START);
    testNowUs += FPGA_ACQ_READY_US - 1;
    EXPECT_EQ(Read(*window, FPGA_REG_ACQ_CTRL) & FPGA_ACQ_READY, 0);
    testNowUs += 1;
    EXPECT_EQ(Read(*window, FPGA_REG_ACQ_CTRL), FPGA_ACQ_READY | FPGA_ACQ_START);

    Write(*window, FPGA_REG_ACQ_CTRL, FPGA_ACQ_CAPTURE);
    EXPECT_EQ(Read(*window, FPGA_REG_ACQ_CTRL), FPGA_ACQ_READY | FPGA_ACQ_DONE | FPGA_ACQ_CAPTURE);
    // Five samples were requested, so the sixth read finds none left and gives 0.
    for (uint16_t expected : {1000, 1003, 1006, 1009, 1012, 0})
        EXPECT_EQ(Read(*window, FPGA_REG_DATA_PORT), expected);

    Write(*window, FPGA_REG_ACQ_CTRL, 0);
    EXPECT_EQ(Read(*window, FPGA_REG_ACQ_CTRL), 0);
}

TEST_F(FpgaWindow, CaptureIsBoundedByTheAcquisitionMemory)
{
    Configure();
    Write(*window, FPGA_REG_ACQ_COUNT, 0xffff);
    Write(*window, FPGA_REG_ACQ_CTRL, FPGA_ACQ_START);
    testNowUs += FPGA_ACQ_READY_US;
    Read(*window, FPGA_REG_ACQ_CTRL);
    Write(*window, FPGA_REG_ACQ_CTRL, FPGA_ACQ_CAPTURE);
    uint16_t last = 0;
    for (unsigned i = 0; i < FPGA_ACQ_MAX_SAMPLES; i++)
        last = Read(*window, FPGA_REG_DATA_PORT);
    // The count asked for 65535 samples; the last one delivered must be the ramp's value at the
    // memory's limit, and the next read 0.
    EXPECT_EQ(last, static_cast<uint16_t>(1000 + 3 * (FPGA_ACQ_MAX_SAMPLES - 1)));
    EXPECT_EQ(Read(*window, FPGA_REG_DATA_PORT), 0);
}

TEST_F(FpgaWindow, RemembersTheLatestWritesInOrder)
{
    Configure();
    // Two writes more than the trace holds push out values 1 and 2. Position 0 is the newest write
    // and FPGA_WRITE_TRACE - 1 the oldest kept, which is value 3. The modulo keeps the index
    // within 0x1a to 0x39.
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
