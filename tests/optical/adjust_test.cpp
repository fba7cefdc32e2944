#include "app/optical/acquisition.h"
#include "app/optical/fixture_link.h"
#include "app/optical/opm_adjust.h"
#include "app/optical/opm_adjust_workers.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/run_flags.h"
#include "gui/thread.h"
#include "tests/optical/shown_texts.h"
#include "tests/optical/started_module.h"
#include "sim/scenario/wait_until.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <thread>

namespace
{

using optical_test::texts_in;
using optical_test::Window;

class Tuning : public optical_test::StartedModule
{
  protected:
    Tuning()
    {
        // A module that holds a record already.
        SaveOpmTunning();
        ConnectFixture(100.0);
    }

    // Runs a worker in its own thread as the adjust window does, with the
    // wavelength as the thread argument, and waits for it.
    S32 RunWorker(THREADFUNC worker, OTDRWaveLen wave = WAVE_LEN_1310)
    {
        GUITHREAD thread;
        EXPECT_EQ(ThreadCreate(&thread, worker, reinterpret_cast<void *>(intptr_t{wave})), 0);
        void *result = nullptr;
        EXPECT_EQ(ThreadJoin(thread, &result), 0);
        return *static_cast<S32 *>(result);
    }

    // Whether `code` puts the test point within `tolerance` of `target`
    // on the module's DAC line.
    static ::testing::AssertionResult Within(const simoptical::DacLine &line, unsigned code,
                                             float target, float tolerance)
    {
        const float volts = line.at(static_cast<float>(code));
        if (std::fabs(volts - target) <= tolerance + 0.005f)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "code 0x" << std::hex << code << " gives " << volts << " V for " << target;
    }

    void SetModule(const std::function<void(simoptical::ModuleParams &)> &change)
    {
        optics().update(change);
    }
};

TEST_F(Tuning, EveryTuningReachesItsTargetsAndStoresTheRecord)
{
    for (uint32_t seed : {7u, 8u}) {
        optics().set_params(simoptical::random_module(seed));
        const simoptical::ModuleParams module = optics().params();
        testing::internal::CaptureStdout();
        EXPECT_EQ(RunWorker(OPMAdjustAPDThd), OPM_OK);
        EXPECT_EQ(RunWorker(OPMAdjustVddThd), OPM_OK);
        EXPECT_EQ(RunWorker(OPMAdjustAtt0Thd), OPM_OK);
        EXPECT_EQ(RunWorker(OPMAdjustAtt1Thd), OPM_OK);
        testing::internal::GetCapturedStdout();

        for (int i = 0; i < 5; i++) {
            EXPECT_TRUE(Within(module.apd, pOpmTunning->iApdVoltageSet[i], ApdObjValue[i], 0.1f));
            EXPECT_EQ(pOpmTunning->iApdVoltageSet[i], OpmTuningResult.Apd_Result[i].reg);
        }
        for (int i = 0; i < 4; i++) {
            EXPECT_TRUE(Within(module.vdd, pOpmTunning->iVddValue[i], VddObjValue[i], 0.05f));
            EXPECT_EQ(pOpmTunning->iVddValue[i], OpmTuningResult.Vdd_Result[i].reg);
        }
        EXPECT_TRUE(Within(module.att0, pOpmTunning->iAtt0, 0.0f, 0.01f));
        EXPECT_TRUE(Within(module.att1, pOpmTunning->iAtt1, 0.0f, 0.01f));
        const OPM_TUNING stored = StoredRecord();
        EXPECT_EQ(memcmp(&stored, pOpmTunning, sizeof(stored)), 0) << "module " << seed;

        char line[64];
        snprintf(line, sizeof(line), "Ad:%5.1fV reg:0x%x", OpmTuningResult.Att0_Result[0].adc,
                 OpmTuningResult.Att0_Result[0].reg);
        EXPECT_EQ(texts_in(Window::AdjustArea, 3).back(), line);
        const std::string att1 = texts_in(Window::AdjustArea, 4).back();
        EXPECT_NE(att1.find("    BlackLevel = " + std::to_string(BlackLevelVoltage)),
                  std::string::npos)
            << att1;
        EXPECT_GE(BlackLevelVoltage, 45000u);
        EXPECT_LE(BlackLevelVoltage, 65000u);
        const std::string vdd = texts_in(Window::AdjustArea, 2).back();
        EXPECT_EQ(vdd.rfind("Ad:  3.0V reg:0x", 0), 0u) << vdd;
        EXPECT_EQ(std::count(vdd.begin(), vdd.end(), 'A'), 4) << vdd;
        EXPECT_TRUE(texts_in(Window::Adjust).empty());
        // The module's spread made the loops step: more readings than
        // targets.
        EXPECT_GT(texts_in(Window::AdjustArea, 1).size(), 5u + 1u) << "module " << seed;
        EXPECT_GT(texts_in(Window::AdjustArea, 3).size(), 2u + 1u) << "module " << seed;
        optical_test::clear_shown_texts();
    }
}

TEST_F(Tuning, VddReadingWithinToleranceEndsTheTargetAtOnce)
{
    SetModule([](simoptical::ModuleParams &p) {
        p.vdd.volts0 += 0.04f;
        p.vdd.volts1 += 0.04f;
        p.test_point_noise_volts = 0.0f;
    });
    EXPECT_EQ(OPMAdjustVdd(WAVE_LEN_1310), OPM_OK);
    EXPECT_EQ(OpmTuningResult.Vdd_Result[0].reg, 0x810);
    EXPECT_FLOAT_EQ(OpmTuningResult.Vdd_Result[0].adc, 3.04f);
    EXPECT_EQ(texts_in(Window::AdjustArea, 2).front(), "AD Value :3.04000V, times800 reg:810");
}

TEST_F(Tuning, MissedSecondTargetLeavesTheRecordAlone)
{
    // The VDD DAC holds 0x810 whatever is written: 3.0 V is met, 2.5 V
    // never.
    SetModule([](simoptical::ModuleParams &p) { p.stuck_dacs[simoptical::kVddDac] = 0x810; });
    const OPM_TUNING before = StoredRecord();
    const OPM_TUNING working = *pOpmTunning;
    EXPECT_EQ(RunWorker(OPMAdjustVddThd), OPM_ADJUST_TRIES_OUT);
    EXPECT_EQ(OpmTuningResult.Vdd_Result[0].reg, 0x810);
    EXPECT_NEAR(OpmTuningResult.Vdd_Result[0].adc, 3.0f, 0.01f);
    EXPECT_EQ(OpmTuningResult.Vdd_Result[1].reg, 0);
    EXPECT_EQ(texts_in(Window::Adjust), std::vector<std::string>{"Ajust try times out."});
    // 801 readings of the second target, the last with counter 0.
    EXPECT_NE(texts_in(Window::AdjustArea, 2).back().find("times0 reg:"), std::string::npos);
    EXPECT_EQ(memcmp(pOpmTunning, &working, sizeof(working)), 0);
    const OPM_TUNING after = StoredRecord();
    EXPECT_EQ(memcmp(&after, &before, sizeof(before)), 0);
}

// Every target of each member, with the member's tolerance: a target's
// first reading, at its start code, on either edge of the tolerance (the
// last float within it, as the readings compare) meets the target with
// the start code; a float beyond the edge steps the code first, and the
// loop meets the target further on. The DAC line, of the module's slope,
// runs through the chosen reading, so that the targets before and after
// are met on the way.
TEST_F(Tuning, EveryTargetAndToleranceAtItsEdges)
{
    struct Target {
        unsigned start;
        float volts;
    };
    struct Member {
        const char *name;
        S32 (*tune)(OTDRWaveLen);
        simoptical::DacLine simoptical::ModuleParams::*line;
        float tolerance, volts_per_code;
        std::vector<Target> targets;
        const OPM_Value *results;
    };
    const Member members[] = {
        {"VDD",
         OPMAdjustVdd,
         &simoptical::ModuleParams::vdd,
         0.05f,
         1.5f / 1008,
         {{0x810, 3.0f}, {0x6b0, 2.5f}, {0x560, 2.0f}, {0x420, 1.5f}},
         OpmTuningResult.Vdd_Result},
        {"APD",
         [](OTDRWaveLen w) { return OPMAdjustAPD(w); },
         &simoptical::ModuleParams::apd,
         0.1f,
         20.0f / 2067,
         {{0x9c3, 45.0f}, {0x7bb, 40.0f}, {0x5b9, 35.0f}, {0x3b0, 30.0f}, {0x1b0, 25.0f}},
         OpmTuningResult.Apd_Result},
        {"ATT0",
         OPMAdjustAtt0,
         &simoptical::ModuleParams::att0,
         0.01f,
         0.0005f,
         {{0x500, 0.0f}},
         OpmTuningResult.Att0_Result},
        {"ATT1",
         OPMAdjustAtt1,
         &simoptical::ModuleParams::att1,
         0.01f,
         0.0005f,
         {{0x400, 0.0f}},
         OpmTuningResult.Att1_Result},
    };
    simplat::set_clock_speed(1000.0);
    for (const Member &m : members) {
        for (size_t i = 0; i < m.targets.size(); i++) {
            const Target &target = m.targets[i];
            for (float side : {1.0f, -1.0f}) {
                float edge = target.volts + side * m.tolerance;
                while (std::fabs(edge - target.volts) > m.tolerance)
                    edge = std::nextafter(edge, target.volts);
                for (bool beyond : {false, true}) {
                    const float first = beyond ? std::nextafter(edge, side * 1000.0f) : edge;
                    SCOPED_TRACE(::testing::Message()
                                 << m.name << " target " << i << ", first reading "
                                 << std::setprecision(9) << first);
                    SetModule([&](simoptical::ModuleParams &p) {
                        const float code = static_cast<float>(target.start);
                        p.*m.line = {code, first, code + 1.0f, first + m.volts_per_code};
                        p.test_point_noise_volts = 0.0f;
                    });
                    testing::internal::CaptureStdout();
                    const S32 result = m.tune(WAVE_LEN_1310);
                    testing::internal::GetCapturedStdout();
                    EXPECT_EQ(result, OPM_OK);
                    if (beyond) {
                        EXPECT_NE(m.results[i].reg, target.start);
                    } else {
                        EXPECT_EQ(m.results[i].reg, target.start);
                        EXPECT_EQ(m.results[i].adc, first);
                    }
                }
            }
        }
    }
}

// The APD's first target (45 V from 0x9c3, 5 codes up a reading) met on
// the next-to-last reading counts; met on the last reading (counter 0), it
// does not.
TEST_F(Tuning, AMatchOnTheLastReadingIsAMiss)
{
    struct Case {
        unsigned met_at; // the code whose reading is exactly 45 V
        S32 result;
        unsigned stored; // the first target's result code afterwards
    };
    // Each of the 201 readings must arrive for the count to hold: slow
    // enough that a busy machine does not outlast the fixture's time-out.
    simplat::set_clock_speed(25.0);
    const unsigned last = 0x9c3 + 5 * 200; // reached with the counter at 0
    const Case cases[] = {{last - 5, OPM_ADJUST_TRIES_OUT, last - 5},
                          {last, OPM_ADJUST_TRIES_OUT, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.met_at);
        SetModule([&](simoptical::ModuleParams &p) {
            // 0.05 V a code: one step below the match is out of tolerance
            p.apd = {static_cast<float>(c.met_at), 45.0f, c.met_at + 1.0f, 45.05f};
            p.test_point_noise_volts = 0.0f;
        });
        OpmTuningResult.Apd_Result[0] = {};
        optical_test::clear_shown_texts();
        EXPECT_EQ(OPMAdjustAPD(WAVE_LEN_1310), c.result);
        EXPECT_EQ(OpmTuningResult.Apd_Result[0].reg, c.stored);
    }
    // the miss read 201 times, the last at 45 V with the counter at 0
    char line[64];
    snprintf(line, sizeof line, "AD Value :45.00000V, times0 reg:%x", last);
    EXPECT_EQ(texts_in(Window::AdjustArea, 1).back(), line);
}

// A reading above the APD's target steps the code down by 21 only while
// the code is above 21: at 21 it stays, and the reading still counts.
TEST_F(Tuning, ApdCodeStopsAtItsFloor)
{
    SetModule([](simoptical::ModuleParams &p) {
        p.apd = {0.0f, 60.0f, 1.0f, 60.0f}; // always far above 45 V
        p.test_point_noise_volts = 0.0f;
    });
    simplat::set_clock_speed(25.0); // as above: every reading counts
    EXPECT_EQ(OPMAdjustAPD(WAVE_LEN_1310), OPM_ADJUST_TRIES_OUT);
    EXPECT_EQ(Register(simoptical::kApdDac), 21) << "0x9c3 - 118 x 21, no further";
    EXPECT_EQ(texts_in(Window::AdjustArea, 1).back(), "AD Value :60.00000V, times0 reg:15");
}

TEST_F(Tuning, ModuleOutOfRangeFails)
{
    // A weak regulator that tops out below the first target.
    SetModule([](simoptical::ModuleParams &p) { p.vdd_ceiling_volts = 2.9f; });
    EXPECT_EQ(OPMAdjustVdd(WAVE_LEN_1310), OPM_ADJUST_TRIES_OUT);
    EXPECT_EQ(OPMAdjustVdd(WAVE_LEN_MAX), OPM_INVALID_WAVE_LEN);
    EXPECT_EQ(OPMAdjustAPD(-1), OPM_INVALID_WAVE_LEN);
}

TEST_F(Tuning, Att1BeforeAnyAtt0TuningHoldsAtt0At0x380)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunWorker(OPMAdjustAtt1Thd), OPM_OK);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Register(0x07), 0x380);
    EXPECT_EQ(texts_in(Window::AdjustArea, 4).front(), "finish fpga init");
}

TEST_F(Tuning, DarkLevelOutOfRangeIsShownButTheCodeIsStored)
{
    SetModule([](simoptical::ModuleParams &p) { simoptical::hold_dark_level(p, 44999.0f); });
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunWorker(OPMAdjustAtt1Thd), OPM_OK);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(BlackLevelVoltage, 44999u);
    char warning[96];
    snprintf(warning, sizeof(warning), "adcValue1 = %f,BlackLevel= 44999 is out of range!",
             adcValue1);
    const std::vector<std::string> area = texts_in(Window::AdjustArea, 4);
    ASSERT_GE(area.size(), 2u);
    EXPECT_EQ(area[area.size() - 2], warning);
    EXPECT_EQ(console, std::string(warning) + "\n");
    EXPECT_EQ(pOpmTunning->iAtt1, OpmTuningResult.Att1_Result[0].reg);
    EXPECT_EQ(StoredRecord().iAtt1, OpmTuningResult.Att1_Result[0].reg);
}

TEST_F(Tuning, DarkLevelTheFpgaNeverDeliversFailsTheAtt1Tuning)
{
    fpga_window_set_acq_fault(&station->window(), FPGA_ACQ_NEVER_READY);
    const OPM_TUNING before = StoredRecord();
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunWorker(OPMAdjustAtt1Thd), OPM_ACQ_TIMEOUT);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(texts_in(Window::Adjust), std::vector<std::string>{"Acquisition Time Out."});
    const OPM_TUNING after = StoredRecord();
    EXPECT_EQ(memcmp(&after, &before, sizeof(before)), 0);
}

TEST_F(Tuning, StoppedTuningShowsStopAndStoresNothing)
{
    const OPM_TUNING before = StoredRecord();
    iStopThreadFlag = 0;
    EXPECT_EQ(RunWorker(OPMAdjustVddThd), OPM_OK);
    EXPECT_EQ(texts_in(Window::AdjustArea, 2), std::vector<std::string>{"Stop"});

    // Stopped in the middle of a target that is never met.
    iStopThreadFlag = 1;
    SetModule([](simoptical::ModuleParams &p) { p.stuck_dacs[simoptical::kApdDac] = 0x100; });
    GUITHREAD thread;
    ASSERT_EQ(ThreadCreate(&thread, OPMAdjustAPDThd, nullptr), 0);
    const bool bShown =
        scenario::WaitUntil([] { return texts_in(Window::AdjustArea, 1).size() >= 3; });
    iStopThreadFlag = 0;
    ASSERT_TRUE(bShown) << "the tuning shows its steps";
    void *result = nullptr;
    ASSERT_EQ(ThreadJoin(thread, &result), 0);
    EXPECT_EQ(*static_cast<S32 *>(result), OPM_OK);
    EXPECT_EQ(texts_in(Window::AdjustArea, 1).back(), "Stop");
    EXPECT_TRUE(texts_in(Window::Adjust).empty());
    const OPM_TUNING after = StoredRecord();
    EXPECT_EQ(memcmp(&after, &before, sizeof(before)), 0);
}

TEST_F(Tuning, SignalChainAttenuatorsSettleInTheirOwnDacs)
{
    EXPECT_EQ(OPMFCTAdjustAtt0(WAVE_LEN_1310), 1);
    const simoptical::ModuleParams module = optics().params();
    EXPECT_TRUE(Within(module.att0, Register(0x07), 0.0f, 0.01f));
    EXPECT_EQ(OPMFCTAdjustAtt1(WAVE_LEN_1310), 1);
    EXPECT_TRUE(Within(module.att1, Register(0x08), 0.0f, 0.01f));
    EXPECT_TRUE(texts_in(Window::AdjustArea, 3).empty());

    // An attenuator whose balance lies below code 0: the code runs down to
    // 0 and stays there, in the attenuator's DAC; the APD bias keeps its
    // code.
    SetModule([](simoptical::ModuleParams &p) { p.att0 = {-200.0f, 0.0f, -199.0f, 0.0005f}; });
    const uint16_t bias = Register(0x0b);
    EXPECT_EQ(OPMFCTAdjustAtt0(WAVE_LEN_1310), OPM_ADJUST_TRIES_OUT);
    EXPECT_EQ(Register(0x07), 0);
    EXPECT_EQ(Register(0x0b), bias);
}

TEST_F(Tuning, ReceiverChannelsFollowTheFixturesStimulus)
{
    const OPM_SETUP_WRITE setup[] = {
        {FPGA_CTRLOUT_REG, 0x7f8, 10},
        {OPM_AMP_CTRL_REG, 0x6001, 10},
        {OPM_LASER_CTRL_REG, 0x140, 10},
        {0x30000030, 8, 1},
        {0x30000032, 0x20, 10},
        {0x30000024, 0, 1},
        {0x30000022, 0, 1},
        {OPM_ACQ_COUNT_REG, 0x10, 1},
        {0x3000001c, 0, 1},
        {0x3000001e, 1, 1},
        {0x30000020, 0x400, 1},
    };
    struct Case {
        CommandList select;
        int channel;
        CommandList level;
        bool high;
        int mean_low, mean_high;
    };
    const Case cases[] = {
        {CHANNEL_6301, 6301, VOLTAGE_0, true, 50001, 65535},
        {CHANNEL_6301, 6301, VOLTAGE_1, false, 0, 49999},
        // The fixture feeds another channel: 6301 reads its idle level.
        {CHANNEL_6300, 6300, VOLTAGE_0, true, 0, 49999},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(OPMSetDacChnnel(c.select, ADCRANGE_2560MV), 4);
        ASSERT_EQ(OPMSetDacChnnel(c.level, ADCRANGE_2560MV), 4);
        // Set commands have no reply: wait until the fixture has acted.
        ASSERT_TRUE(scenario::WaitUntil([&] {
            const simfixture::Outputs outputs = station->fixture()->outputs();
            return outputs.channel == c.channel && outputs.stimulus_high == c.high;
        }));
        OPMWriteSetup(setup, sizeof(setup) / sizeof(setup[0]));
        UINT16 samples[10];
        ASSERT_EQ(OPMAcquire({10, 10, 10}, samples, 10), OPM_OK);
        OPMEndAcquisition();
        samples[0] = samples[1];
        int sum = 0;
        for (UINT16 sample : samples)
            sum += sample;
        EXPECT_GE(sum / 10, c.mean_low) << "case " << &c - cases;
        EXPECT_LE(sum / 10, c.mean_high) << "case " << &c - cases;
    }
}

} // namespace
