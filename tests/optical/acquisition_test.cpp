/*
 * Checks the optical acquisitions against a simulated FPGA window, from the register writes that
 * go out to the figures and files that come back. A test either feeds its own samples through
 * Deliver or leaves the simulated signal in place, runs an acquisition, and compares the result
 * with values worked out by hand. Most tests then compare the window's last writes, in order, with
 * a setup list that WithProtocol completes with the closing 0x17 writes. Inputs and results also
 * pass through application globals such as pOpmTunning, signalMean and iGet_Num, so the order of
 * the calls inside a test matters.
 */
#include "app/optical/acquisition.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/signal_acquisition.h"
#include "app/optical/trace_processing.h"
#include "platform/platform.h"
#include "tests/optical/started_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{

using optical_test::LatestWrites;
using Writes = std::vector<std::pair<unsigned, unsigned>>;

// Captures come from the simulated signal until a test calls Deliver; from then on they repeat
// that test's samples until the next Deliver.
class Acquisition : public optical_test::StartedModule
{
  protected:
    // Captures deliver `samples` (repeated as far as asked) instead of the
    // optical model's signal.
    void Deliver(std::vector<uint16_t> samples)
    {
        // The samples move into the member first because the callback keeps a bare pointer to it.
        // A second Deliver replaces the contents while the pointer stays valid.
        delivered = std::move(samples);
        // The lambda captures nothing and reaches the samples through ctx alone.
        station->window().capture = [](void *ctx, uint16_t *out, unsigned int count) {
            const auto &source = *static_cast<std::vector<uint16_t> *>(ctx);
            // The index starts at 0 for each capture, so samples[0] is the first value of every
            // capture. Three samples and a count of 5 give 0, 1, 2, 0, 1. The vector must not be
            // empty, since its size is the divisor.
            for (unsigned int i = 0; i < count; i++)
                out[i] = source[i % source.size()];
        };
        station->window().capture_ctx = &delivered;
    }

    // Reads a file by the path the application uses, which host_path maps to its place on the
    // host. A file that can't be opened gives an empty string, so callers check the size before
    // taking parts of it.
    std::string HostFile(const std::string &path)
    {
        std::ifstream file(simplat::host_path(path), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    // Must stay in place while captures run, because capture_ctx points at it.
    std::vector<uint16_t> delivered;
};

// The start, capture and end writes every acquisition closes with.
Writes WithProtocol(Writes setup)
{
    // Adds three entries, so the count given to LatestWrites has to be the length of the setup
    // list plus 3.
    setup.insert(setup.end(), {{0x17, 1}, {0x17, 2}, {0x17, 0}});
    return setup;
}

// The expected level is a mean over 512 values in which the first sample is replaced by the
// second: (1000 + 1000 + 510 * 2000) / 512 = 1996 in whole numbers. With a first sample of 0
// counted as it is, the mean would be 1994, and over all 1024 samples it would be 1998, so either
// slip shows.
TEST_F(Acquisition, BlackLevelIgnoresTheFirstSample)
{
    for (uint16_t first : {0, 1000}) {
        std::vector<uint16_t> samples(1024, 2000);
        samples[0] = first;
        samples[1] = 1000;
        Deliver(samples);
        U32 level = 0;
        ASSERT_EQ(GetBlackLevel(&level), OPM_OK);
        EXPECT_EQ(level, (1000u + 1000u + 510u * 2000u) / 512u) << "first sample " << first;
    }
    // Twelve setup writes and the three of the protocol make 15, all from the second run. Register
    // 0x0d gets 0x400, or 1024, although only 512 values enter the mean.
    EXPECT_EQ(LatestWrites(station->window(), 15), WithProtocol({{0x01, 0x7f8},
                                                                 {0x05, 0x2001},
                                                                 {0x18, 8},
                                                                 {0x19, 0x20},
                                                                 {0x06, 0x41},
                                                                 {0x0c, 0},
                                                                 {0x12, 0},
                                                                 {0x11, 0},
                                                                 {0x0d, 0x400},
                                                                 {0x0e, 0},
                                                                 {0x0f, 1},
                                                                 {0x10, 0x400}}));
}

TEST_F(Acquisition, StatisticsUseTheDefaultAttenuatorsForBlankCodes)
{
    // A code of 0 counts as blank. Both the argument and the record's iAtt1 are 0 here, so 0x07
    // must get 800 (decimal) and 0x08 must get 0x380.
    pOpmTunning->iAtt1 = 0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(GetSignalParameter(0), OPM_OK);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(LatestWrites(station->window(), 18), WithProtocol({{0x01, 0x3f8},
                                                                 {0x05, 0x6300},
                                                                 {0x06, 0x151},
                                                                 {0x09, 0},
                                                                 {0x0c, 0},
                                                                 {0x18, 9},
                                                                 {0x07, 800},
                                                                 {0x08, 0x380},
                                                                 {0x19, 0x20},
                                                                 {0x12, 0},
                                                                 {0x11, 0},
                                                                 {0x0d, 0x200},
                                                                 {0x0e, 0},
                                                                 {0x0f, 1},
                                                                 {0x10, 0x400}}));

    // The record's codes as they are: the model's dark level at the
    // balanced attenuators, with its noise.
    pOpmTunning->iAtt1 = 0x3d0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(GetSignalParameter(0x4c0), OPM_OK);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Register(0x07), 0x4c0);
    EXPECT_NEAR(signalMean, optics().params().dark_level, 3);
    EXPECT_NEAR(signalStd, optics().params().dark_noise, 0.3);
    char expected[64];
    // The line is built from the measured globals because the noise keeps the exact figures from
    // being known beforehand.
    snprintf(expected, sizeof(expected), "Mean = %d, Std = %f\n", signalMean, signalStd);
    EXPECT_EQ(console, expected);
}

TEST_F(Acquisition, SignalTracesAreNumberedOnTheUsbStick)
{
    MakeDirectory("/mnt/usb");
    // A flat level with one dip and one spike, so that each printed figure comes from a known
    // place.
    std::vector<uint16_t> samples(OPM_TRACE_SAMPLES, 60000);
    for (int i = 512 + 300; i < 512 + 340; i++)
        samples[i] = 60000 - 999;
    samples[3] = 60099;
    Deliver(samples);
    for (int n = 0; n < 3; n++) {
        float fDelta = 0.0f;
        testing::internal::CaptureStdout();
        ASSERT_EQ(GetSignal(n == 0 ? WAVE_LEN_1310 : WAVE_LEN_1550, &fDelta), OPM_OK);
        // The figures fit 5 * log10(1000) = 15 for the dip of 999 and 5 * log10(100) = 10 for the
        // spike of 99, each taken plus one; fDelta is their difference.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "iBlackLevel = 60000\n"
                  "---------fMean = 15.000000,fMax = 10.000000---fDelta = 5.000000---\n");
        EXPECT_FLOAT_EQ(fDelta, 5.0f);
        EXPECT_EQ(Register(0x06), n == 0 ? 0x111 : 0x151);
    }
    for (int n = 0; n < 3; n++) {
        const std::string file = HostFile("/mnt/usb/data_" + std::to_string(n) + ".txt");
        // Each of the 8192 lines takes 7 bytes, five digits and "\r\n", so line k starts at byte 7
        // * k.
        ASSERT_EQ(file.size(), 7u * 8192u) << "file " << n;
        EXPECT_EQ(file.substr(0, 7), "60000\r\n");
        EXPECT_EQ(file.substr(300 * 7, 7), "59001\r\n");
    }
    // Registers 0x12 and 0x11 are written twice, the second time after 0x0c, and the comparison
    // keeps that order. 0x151 in 0x06 belongs to the last run, at 1550.
    EXPECT_EQ(LatestWrites(station->window(), 17), WithProtocol({{0x01, 0x7fc},
                                                                 {0x05, 0x6300},
                                                                 {0x06, 0x151},
                                                                 {0x18, 10},
                                                                 {0x19, 0x20},
                                                                 {0x12, 0},
                                                                 {0x11, 0},
                                                                 {0x0d, 0x2000},
                                                                 {0x0e, 0},
                                                                 {0x0f, 1},
                                                                 {0x10, 0x400},
                                                                 {0x0c, 4},
                                                                 {0x12, 0},
                                                                 {0x11, 0}}));

    // Without the stick the figure comes all the same.
    std::filesystem::remove_all(simplat::host_path("/mnt/usb"));
    float fDelta = 0.0f;
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetSignal(WAVE_LEN_1310, &fDelta), OPM_OK);
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(fDelta, 5.0f);
    // Three runs with the stick and one without: the number moves on even when the stick is gone.
    EXPECT_EQ(iGet_Num, 4);
}

TEST_F(Acquisition, FibreTraceIsRotatedWithTheRecordsAttenuators)
{
    std::vector<uint16_t> samples(OPM_TRACE_SAMPLES);
    // Each sample holds its own index, so a value in the trace tells which sample landed there.
    for (int i = 0; i < OPM_TRACE_SAMPLES; i++)
        samples[i] = static_cast<uint16_t>(i);
    Deliver(samples);
    // Both codes differ from the defaults 800 and 0x380, so the writes to 0x07 and 0x08 show that
    // the record was used.
    pOpmTunning->iAtt0 = 0x4c7;
    pOpmTunning->iAtt1 = 0x3d2;
    std::vector<U16> trace(OPM_TRACE_SAMPLES);
    ASSERT_EQ(ExFiberLenSetParament(trace.data()), OPM_OK);
    // The trace starts at sample 512 and the first 512 samples go to the end, from index 8192 -
    // 512 = 7680. Sample 0 would land there, but (1 + 2) / 2 = 1 in whole numbers takes its place.
    EXPECT_EQ(trace[0], 512);
    EXPECT_EQ(trace[7680], 1); // the half of samples 1 and 2
    EXPECT_EQ(trace[8191], 511);
    EXPECT_EQ(LatestWrites(station->window(), 19), WithProtocol({{0x01, 0x7fc},
                                                                 {0x05, 0x6300},
                                                                 {0x06, 0x131},
                                                                 {0x0a, 0x7bb},
                                                                 {0x09, 0x810},
                                                                 {0x0c, 0},
                                                                 {0x18, 8},
                                                                 {0x07, 0x4c7},
                                                                 {0x08, 0x3d2},
                                                                 {0x19, 0x620},
                                                                 {0x12, 0},
                                                                 {0x11, 0},
                                                                 {0x0d, 0x2000},
                                                                 {0x0e, 0},
                                                                 {0x0f, 0},
                                                                 {0x10, 0x400}}));
}

TEST_F(Acquisition, SilentFpgaEndsEveryAcquisitionAfterTwoSeconds)
{
    for (fpga_acq_fault fault : {FPGA_ACQ_NEVER_READY, FPGA_ACQ_NEVER_DONE}) {
        fpga_window_set_acq_fault(&station->window(), fault);
        std::vector<U16> trace(OPM_TRACE_SAMPLES);
        float fDelta = 0.0f;
        U32 level = 0;
        // One list of calls with a common signature lets each acquisition meet both faults under
        // the same checks.
        const std::function<S32()> acquisitions[] = {
            [&] { return GetBlackLevel(&level); },
            [&] { return GetSignalParameter(0x4c0); },
            [&] { return GetSignal(WAVE_LEN_1310, &fDelta); },
            [&] { return ExFiberLenSetParament(trace.data()); },
        };
        for (const auto &acquire : acquisitions) {
            const uint64_t start_us = plat_monotonic_us();
            testing::internal::CaptureStdout();
            EXPECT_EQ(acquire(), OPM_ACQ_TIMEOUT);
            const std::string console = testing::internal::GetCapturedStdout();
            const uint64_t waited_us = plat_monotonic_us() - start_us;
            // Only a lower bound is checked, since the time also covers the setup writes and the
            // printing.
            EXPECT_GE(waited_us, 2000000u);
            EXPECT_NE(console.find(fault == FPGA_ACQ_NEVER_READY ? "without 0x80 after 2000 ms"
                                                                 : "without 0x20 after 2000 ms"),
                      std::string::npos)
                << console;
            EXPECT_EQ(Register(0x17), 0); // the acquisition ended
        }
    }
}

// The main board's ADC check acquires 4096 samples through the same
// engine; on a good board they read mid-band.
TEST_F(Acquisition, AdcCheckReadsTheMainBoardsInput)
{
    // These are full addresses: 0x3000001a is register 0x0d of the lists above, at twice its
    // number. Its value 0x1000 is 4096, the count asked of OPMAcquire below.
    const OPM_SETUP_WRITE setup[] = {
        {FPGA_CTRLOUT_REG, 0x07f8, 10},
        {0x30000032, 0x20, 30},
        {0x30000030, 8, 30},
        {0x3000001e, 1, 30},
        {0x30000024, 0, 1},
        {0x30000022, 0, 1},
        {0x3000001c, 0, 30},
        {0x3000001a, 0x1000, 30},
        {0x30000020, 0x400, 30},
    };
    // Two levels show that the samples follow the input and are not a fixed value.
    for (uint16_t level : {48900, 40000}) {
        station->adc_check_input().set(level);
        OPMWriteSetup(setup, sizeof(setup) / sizeof(setup[0]));
        std::vector<UINT16> samples(4096);
        ASSERT_EQ(OPMAcquire({300, 10, 10}, samples.data(), 4096), OPM_OK);
        OPMEndAcquisition();
        double sum = 0.0;
        // The mean of 1000 samples from inside the capture leaves out its start and evens out
        // small variations.
        for (int i = 1000; i < 2000; i++)
            sum += samples[i];
        EXPECT_NEAR(sum / 1000.0, level, 10.0);
    }
}

} // namespace
