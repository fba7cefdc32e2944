// The FPGA registers the main-board checks use, reached as the checks reach
// them: through "/dev/optic0" after the program's start-up.
#include "app/optical/opm_init.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_status.h"
#include "platform/platform.h"
#include "sim/board/adc_check_input.h"
#include "sim/board/fpga_outputs.h"
#include "sim/station/station.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// One address serves both directions: writes of 1, 2 and 0 drive the acquisition, and reads return
// its status bits, 0x80 for ready and 0x20 for done.
constexpr unsigned kAcqCtrl = 0x3000002E;
constexpr unsigned kDdrStatus = 0x30000032;
constexpr unsigned kSamples = 4096;

// Brings up a simulated station and runs the program's own start-up against it, so tests reach the
// registers through the driver's file descriptor. Tests change the hardware's behaviour through
// the station and check what the driver then reads.
class BoardFpga : public ::testing::Test
{
  protected:
    BoardFpga() : instrument(1000.0), station(std::make_unique<simstation::Station>())
    {
        testing::internal::CaptureStdout();
        // The result is kept instead of checked here, and each test asserts it first, so a failed
        // start-up ends the test before any register is used.
        started = OPMTestInit();
        testing::internal::GetCapturedStdout();
    }
    ~BoardFpga() override
    {
        // The descriptor is closed while the station behind it still exists. It is a global, so it
        // is set to -1 to keep the next fixture from closing a stale number.
        if (opticFD >= 0)
            plat_close(opticFD);
        opticFD = -1;
        station.reset();
    }

    static unsigned Read(unsigned address)
    {
        // The preset makes a read that reports success without storing anything stand out as
        // 0xDEAD.
        unsigned value = 0xDEAD;
        EXPECT_EQ(read_opt_reg(opticFD, address, &value), 0);
        return value;
    }
    static void Write(unsigned address, unsigned value)
    {
        EXPECT_EQ(OPMWriteReg(address, value), 0);
    }

    // Polls the acquisition status every 10 ms for up to 2 s; whether `bit` came.
    static bool WaitForStatus(unsigned bit)
    {
        for (int poll = 0; poll < 200; poll++) {
            if (Read(kAcqCtrl) & bit)
                return true;
            plat_sleep_us(10000);
        }
        return false;
    }

    // The ADC check's acquisition: its set-up, start, capture and read.
    std::vector<unsigned short> AdcCheckSamples()
    {
        const unsigned setup[][2] = {
            {0x30000002, 0x07F8}, {kDdrStatus, 0x0020}, {0x30000030, 0x0008},
            {0x3000001E, 0x0001}, {0x30000024, 0},      {0x30000022, 0},
            {0x3000001C, 0},      {0x3000001A, 0x1000}, {0x30000020, 0x0400}};
        for (const auto &write : setup)
            Write(write[0], write[1]);
        // The order matters: 1 starts the acquisition and must bring ready before 2 starts the
        // capture, and the data is read only after done. A missed status fails the test but does
        // not return, so the closing write of 0 still happens.
        Write(kAcqCtrl, 1);
        EXPECT_TRUE(WaitForStatus(0x80)) << "ready";
        Write(kAcqCtrl, 2);
        EXPECT_TRUE(WaitForStatus(0x20)) << "done";
        // The vector has its full size up front, because the driver fills the buffer through a
        // bare pointer.
        std::vector<unsigned short> samples(kSamples, 0);
        EXPECT_EQ(opt_read_data(opticFD, samples.data(), kSamples), 0);
        // Returns the control register to idle, so the next call can start a fresh acquisition.
        Write(kAcqCtrl, 0);
        return samples;
    }

    static double MeanOfTheCheckedSamples(const std::vector<unsigned short> &samples)
    {
        // Only samples 1000 to 1999 count, as the reference level is on the ADC just for those.
        // The sum is at most 1000 * 65535 = 65,535,000, which fits even a 32-bit long.
        long sum = 0;
        for (int i = 1000; i < 2000; i++)
            sum += samples[i];
        return sum / 1000.0;
    }

    // Declared first, so it is built before the station and destroyed after it.
    simplat::ScopedInstrument instrument;
    std::unique_ptr<simstation::Station> station;
    S32 started = -1;
};

TEST_F(BoardFpga, AdcCheckDigitisesTheBoardLevelWithLittleNoise)
{
    ASSERT_EQ(started, OPM_OK);
    const std::vector<unsigned short> healthy = AdcCheckSamples();
    const double mean = MeanOfTheCheckedSamples(healthy);
    EXPECT_NEAR(mean, simboard::AdcCheckInput::kHealthyLevel, 1.0);
    // Converts the mean as the limits below expect it. A result between 0.2 and 0.3 corresponds to
    // a mean between 45588 and 52237.
    const double result = (mean - 32290.0) / 33245.0 * 0.5;
    EXPECT_GT(result, 0.2);
    EXPECT_LT(result, 0.3);
    // The starting values are the opposite extremes, so the first checked sample replaces both.
    unsigned short lowest = 0xFFFF, highest = 0;
    for (size_t i = 0; i < healthy.size(); i++) {
        if (i < 1000 || i >= 2000) {
            // the reference is on the ADC for the checked samples only
            EXPECT_EQ(healthy[i], simboard::AdcCheckInput::kIdleLevel) << "sample " << i;
            continue;
        }
        lowest = std::min(lowest, healthy[i]);
        highest = std::max(highest, healthy[i]);
    }
    EXPECT_GE(lowest,
              simboard::AdcCheckInput::kHealthyLevel - simboard::AdcCheckInput::kHealthyNoise);
    EXPECT_LE(highest,
              simboard::AdcCheckInput::kHealthyLevel + simboard::AdcCheckInput::kHealthyNoise);
    EXPECT_LT(lowest, highest) << "there is noise";

    // The middle two levels sit just inside the limits: 45589 gives 0.20002 and 52231 gives
    // 0.29991. The outer two fall outside: 45000 gives 0.191 and 60000 gives 0.417. With the noise
    // set to 0, the mean must equal the level exactly.
    for (uint16_t level : {45000, 45589, 52231, 60000}) {
        station->adc_check_input().set(level, 0);
        EXPECT_EQ(MeanOfTheCheckedSamples(AdcCheckSamples()), level);
    }
}

TEST_F(BoardFpga, StalledAcquisitionNeverReportsItsStatus)
{
    ASSERT_EQ(started, OPM_OK);
    // The fault is set before the start command, so ready never comes and the wait uses up all its
    // polls.
    fpga_window_set_acq_fault(&station->window(), FPGA_ACQ_NEVER_READY);
    Write(0x3000001A, 0x1000);
    Write(kAcqCtrl, 1);
    EXPECT_FALSE(WaitForStatus(0x80));
    Write(kAcqCtrl, 0);

    // In this second phase ready still arrives and only done is withheld, which shows that the two
    // faults act on separate steps.
    fpga_window_set_acq_fault(&station->window(), FPGA_ACQ_NEVER_DONE);
    Write(kAcqCtrl, 1);
    EXPECT_TRUE(WaitForStatus(0x80));
    Write(kAcqCtrl, 2);
    EXPECT_FALSE(WaitForStatus(0x20));
    Write(kAcqCtrl, 0);

    // The same station must work again once the fault is lifted, so an earlier stall leaves
    // nothing behind.
    fpga_window_set_acq_fault(&station->window(), FPGA_ACQ_WORKS);
    Write(kAcqCtrl, 1);
    EXPECT_TRUE(WaitForStatus(0x80));
    Write(kAcqCtrl, 2);
    EXPECT_TRUE(WaitForStatus(0x20));
}

TEST_F(BoardFpga, DdrStatusBitsComeFromTheMemoryWhateverIsWritten)
{
    ASSERT_EQ(started, OPM_OK);
    EXPECT_EQ(Read(kDdrStatus) & 3, 1u) << "a good memory";
    // 0x0022 sets bits 5 and 1. Reading gives 0x0021: bit 5 was stored, the written error bit 1
    // was ignored, and bit 0 is the memory's calibrated flag.
    Write(kDdrStatus, 0x0022);
    EXPECT_EQ(Read(kDdrStatus), 0x0021u)
        << "the written bits stay, the status bits are the memory's";
    struct Case {
        uint16_t status;
        unsigned read;
    } cases[] = {{FPGA_DDR_CALIBRATED | FPGA_DDR_ERROR, 3},
                 {0, 0},
                 {FPGA_DDR_ERROR, 2},
                 {FPGA_DDR_CALIBRATED, 1}};
    for (const Case &c : cases) {
        fpga_window_set_ddr_status(&station->window(), c.status);
        EXPECT_EQ(Read(kDdrStatus) & 3, c.read);
    }
}

TEST_F(BoardFpga, SpeakerAndVisibleLightFollowTheirRegisters)
{
    ASSERT_EQ(started, OPM_OK);
    const fpga_window &window = station->window();
    EXPECT_EQ(simboard::SpeakerTone(window), 0);
    EXPECT_FALSE(simboard::VisibleLightOn(window));

    // Taken after start-up, so that WritesSince returns only the two speaker writes and their
    // order can be checked: the tone first, then the enable.
    const unsigned long mark = fpga_window_write_count(&window);
    Write(0x30000084, 0x2800);
    Write(0x30000082, 1);
    EXPECT_EQ(simboard::SpeakerTone(window), 0x2800);
    const std::vector<fpga_write> writes = simboard::WritesSince(window, mark);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].index, FPGA_REG_SPEAKER_TONE);
    EXPECT_EQ(writes[0].value, 0x2800);
    EXPECT_EQ(writes[1].index, FPGA_REG_SPEAKER_ENABLE);
    EXPECT_EQ(writes[1].value, 1);

    // The other output lines share this register, so the light's bit is changed in a copy of the
    // current value and the rest is written back as it was.
    const unsigned lines = Read(FPGA_CTRLOUT_REG);
    Write(FPGA_CTRLOUT_REG, lines | FPGA_CTRLOUT_VISIBLE_LIGHT);
    EXPECT_TRUE(simboard::VisibleLightOn(window));
    EXPECT_EQ(station->module_bus().ctrlout, (lines | FPGA_CTRLOUT_VISIBLE_LIGHT) & 0xFFFF);
    Write(FPGA_CTRLOUT_REG, lines & ~FPGA_CTRLOUT_VISIBLE_LIGHT);
    EXPECT_FALSE(simboard::VisibleLightOn(window));
}

// A light worker toggles the light through the driver while the test
// watches from its own thread, as a scenario watches the window thread.
TEST_F(BoardFpga, LightAndWritesCanBeWatchedWhileAnotherThreadDrivesThem)
{
    ASSERT_EQ(started, OPM_OK);
    const fpga_window &window = station->window();
    const unsigned long mark = fpga_window_write_count(&window);
    std::atomic<bool> run{true};
    std::thread worker([&run] {
        unsigned reg = 0;
        // Read once, after which the worker toggles its own copy. This is enough because nothing
        // else writes the register during the test.
        read_opt_reg(opticFD, FPGA_CTRLOUT_REG, &reg);
        while (run) {
            reg ^= FPGA_CTRLOUT_VISIBLE_LIGHT;
            unsigned value = reg;
            write_opt_reg(opticFD, FPGA_CTRLOUT_REG, &value);
            plat_sleep_us(10000);
        }
    });
    bool seen_on = false, seen_off = false;
    // Bounded by real time, not by a count of looks: a loaded machine may
    // run many looks before the worker's first write.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(seen_on && seen_off) && std::chrono::steady_clock::now() < give_up) {
        (simboard::VisibleLightOn(window) ? seen_on : seen_off) = true;
        // The result is dropped on purpose of the loop: the call reads the write log while the
        // worker is adding to it.
        simboard::WritesSince(window, mark);
    }
    run = false;
    // The worker uses the global descriptor, so it must have ended before the fixture closes that.
    // Destroying a thread that is still joinable would also terminate the process.
    worker.join();
    EXPECT_TRUE(seen_on);
    EXPECT_TRUE(seen_off);
    // Every write since the mark came from the worker, so an entry with another index would mean a
    // damaged log or a stray write.
    for (const fpga_write &write : simboard::WritesSince(window, mark))
        EXPECT_EQ(write.index, FPGA_REG_CTRLOUT);
}

} // namespace
