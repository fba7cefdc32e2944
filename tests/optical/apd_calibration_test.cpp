/*
 * Runs the whole APD calibration on a simulated module, either by calling APDTuning or through its
 * worker thread, and judges it by the sample record, the shown texts, the console, the log file
 * and the stored tuning record. In three tests a second thread plays the surroundings: it polls
 * the shown texts and, at a chosen text, changes the temperature, silences the FPGA or clears the
 * stop flag. The checks therefore lean on the order of the texts: the trial's sample comes first,
 * then the settling's minutes, then the samples that are kept. Helper threads are joined before
 * the record is checked.
 */
#include "app/optical/apd_calibration.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/run_flags.h"
#include "gui/thread.h"
#include "sim/hw/bus_lines_model.h"
#include "tests/optical/shown_texts.h"
#include "tests/optical/started_module.h"
#include "sim/scenario/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{

using optical_test::texts_in;
using optical_test::Window;

// A module whose breakdown sits not far above the search's start code, so
// that each search takes few steps, at 20 degrees.
class Calibration : public optical_test::StartedModule
{
  protected:
    Calibration() : StartedModule(5000.0)
    {
        // The search starts at 0x600 plus 5 codes a degree, so at 20 degrees it starts at 1536 +
        // 100 = 1636. The 12 codes a degree are also the slope that the full run expects back from
        // the fit.
        optics().update([](simoptical::ModuleParams &p) {
            p.breakdown_code_25c = 2000.0f;
            p.breakdown_codes_per_degree = 12.0f;
        });
        station->thermal().set_constant(20.0f);
        MakeDirectory("/mnt/sdcard");
        // A search can move iATT0, so each test sets it back to the record's value and does not
        // begin where the previous test left it.
        iATT0 = pOpmTunning->iAtt0;
    }

    // Reads the log afresh on each call. A file that cannot be opened gives an empty string, so a
    // search for a text in it finds nothing.
    std::string Log()
    {
        std::ifstream file(simplat::host_path("/mnt/sdcard/fct_log.txt"));
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Starts zeroed, so iNum is 0 and a test that expects no samples sees whether the trial's one
    // was dropped again.
    APD_BREAK_PARA samples = {};
};

TEST_F(Calibration, SamplesUntil55DegreesAndStoresTheFittedSlope)
{
    // The chamber steps 2 degrees warmer after every sample (the trial's
    // included), so that the samples do not depend on how long a search
    // takes: 22 to 56 degrees.
    std::atomic<bool> done{false};
    std::thread chamber([this, &done] {
        size_t seen = 0;
        float celsius = 20.0f;
        // The window also receives settling, waiting and fit texts, so only those naming a
        // breakdown voltage are counted. A poll that finds a higher count warms the chamber by one
        // step, however far the count rose.
        while (!done) {
            const std::vector<std::string> info2 = texts_in(Window::ApdAdjustInfo2);
            const size_t found =
                std::count_if(info2.begin(), info2.end(), [](const std::string &t) {
                    return t.find("ApdBreakVoltage") != std::string::npos;
                });
            if (found > seen) {
                seen = found;
                celsius += 2.0f;
                station->thermal().set_constant(celsius);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // The leftover count has to be set before the run, since it is the starting state under test.
    TunNum = 45; // a full calibration ran before in this process
    testing::internal::CaptureStdout();
    // The second argument is the settling time in minutes, which comes back in the text "DelayTime
    // = 1 min".
    APDTuning(&samples, 1);
    const std::string console = testing::internal::GetCapturedStdout();
    // The chamber thread loops until this flag is set. It is joined ahead of the first ASSERT,
    // because leaving the test with a joinable std::thread would terminate the process.
    done = true;
    chamber.join();

    // The trial's sample at 20 degrees is not kept. From 22 to 56 in steps of 2 there are (56 -
    // 22) / 2 + 1 = 18 samples, and 56 is the first temperature at or above 55.
    ASSERT_EQ(samples.iNum, 18);
    EXPECT_EQ(samples.fTemp[0], 22.0f);
    // A count carried on from 45 would end at 63 instead of 18.
    EXPECT_EQ(TunNum, static_cast<U32>(samples.iNum));
    EXPECT_GE(samples.fTemp[samples.iNum - 1], 55.0f);
    for (int i = 1; i < samples.iNum; i++)
        EXPECT_GE(samples.fTemp[i] - samples.fTemp[i - 1], 1.0f) << "sample " << i;
    // The searched codes scatter around the true line, so the slope may be off by 0.6, a twentieth
    // of 12. The stored value must equal the one in memory exactly.
    EXPECT_NEAR(pOpmTunning->fTempCoefficient[0], 12.0f, 0.6f);
    EXPECT_EQ(StoredRecord().fTempCoefficient[0], pOpmTunning->fTempCoefficient[0]);
    // The expected number is that of the kept samples, 18, although the trial makes it 19
    // searches.
    EXPECT_EQ(optical_test::trace_area_clears(), samples.iNum);

    const std::vector<std::string> info1 = texts_in(Window::ApdAdjust);
    EXPECT_NE(std::find(info1.begin(), info1.end(), "APD Tuning Start Success! "), info1.end());
    EXPECT_EQ(info1.back(), "APDTuning over!");
    // The trial's sample, then the settling.
    EXPECT_EQ(texts_in(Window::ApdAdjustInfo2)[1], "DelayTime = 1 min, CurTime = 0 min");
    EXPECT_NE(console.find(", APDTuning over!\r\n"), std::string::npos);
    EXPECT_NE(texts_in(Window::ApdAdjustInfo2).back().find("GetApdCoefficient Success!"),
              std::string::npos);
    const std::string log = Log();
    EXPECT_NE(
        log.find("***************start apd tuning**************\n\nAPD Tuning Start Success! \n"
                 "DelayTime = 1 min, CurTime = 0 min\n-------------\n01: ApdBreakVoltage = 0x"),
        std::string::npos)
        << log.substr(0, 300);
    // With ten samples in the record, the fit's text must reach the log before the line with the
    // count.
    EXPECT_LT(log.find("TempNum = 10, DelNum = "), log.find("\nTunNum = 10\n"));
}

// After the first sample, at 20.0 degrees, the chamber warms by half a
// degree (not new: the calibration waits), then by half a degree more,
// exactly 1.0 from the sample: new, sampled. The calibration is stopped
// after that sample, or once it has waited three times at 21.0 without one.
TEST_F(Calibration, ATemperatureExactlyOneDegreeFromASampleIsNew)
{
    // Counts the texts shown so far that contain the mark. The counts only grow during the run, so
    // the stages below can wait for a number to be passed.
    auto shown = [](const char *mark) {
        const std::vector<std::string> info2 = texts_in(Window::ApdAdjustInfo2);
        return static_cast<size_t>(std::count_if(info2.begin(), info2.end(), [&](const auto &t) {
            return t.find(mark) != std::string::npos;
        }));
    };
    std::atomic<bool> done{false};
    std::thread chamber([&] {
        // the trial's sample, then the first of the calibration's
        const char *const kSample = "ApdBreakVoltage", *const kWait = "DelayNum = ";
        size_t waits = 0;
        int stage = 0;
        while (!done) {
            // Each stage moves on only when a text proves that the calibration has seen the
            // current temperature. Leaving stage 1 needs one more waiting text after the change to
            // 20.5, which shows that half a degree was turned down before 21.0 is set.
            if (stage == 0 && shown(kSample) == 2) {
                waits = shown(kWait);
                station->thermal().set_constant(20.5f);
                stage = 1;
            } else if (stage == 1 && shown(kWait) > waits) {
                waits = shown(kWait);
                station->thermal().set_constant(21.0f);
                stage = 2;
            } else if (stage == 2 && (shown(kSample) == 3 || shown(kWait) >= waits + 3)) {
                iAPDAdjStopFlag = 0;
                stage = 3;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    testing::internal::CaptureStdout();
    APDTuning(&samples, 0);
    testing::internal::GetCapturedStdout();
    done = true;
    chamber.join();
    // The chamber thread cleared this flag to stop the run, so it is set again once that thread
    // has ended.
    iAPDAdjStopFlag = 1;
    ASSERT_EQ(samples.iNum, 2);
    EXPECT_EQ(samples.fTemp[0], 20.0f);
    EXPECT_EQ(samples.fTemp[1], 21.0f);
}

TEST_F(Calibration, StopWhileSettlingEndsTheWorkerAndOffersTheRecord)
{
    // The worker is started with a null argument, so the record has to reach it through this
    // global. It is set before the start and cleared only after the join.
    pApd_Break_Para = &samples;
    GUITHREAD worker;
    // Built before the worker starts, so that the second text cannot slip by. That text is the
    // settling's first minute; the stop flag is cleared while the hold lasts, and Release then
    // lets the worker find it.
    optical_test::ClockHoldOnText settling(Window::ApdAdjustInfo2, 2);
    testing::internal::CaptureStdout();
    ASSERT_EQ(ThreadCreate(&worker, APDAdjustThd, nullptr), 0);
    const bool reached = settling.Reached();
    iAPDAdjStopFlag = 0;
    settling.Release();
    ASSERT_EQ(ThreadJoin(worker, nullptr), 0);
    // Checked only after the join, as returning earlier would leave the worker running on a record
    // that is about to be destroyed.
    ASSERT_TRUE(reached);
    testing::internal::GetCapturedStdout();
    pApd_Break_Para = nullptr;
    EXPECT_EQ(optical_test::f3_enables(), 1);
    // The trial's sample is discarded; the settling's first minute is the
    // last text.
    EXPECT_EQ(samples.iNum, 0);
    const std::vector<std::string> info2 = texts_in(Window::ApdAdjustInfo2);
    EXPECT_EQ(info2.back(), "DelayTime = 60 min, CurTime = 0 min");
    EXPECT_EQ(info2.size(), 2u);
}

TEST_F(Calibration, FailedTrialEndsTheCalibration)
{
    // With light on the fibre the search runs past its limit and returns -1, the number that the
    // failure text repeats.
    optics().update([](simoptical::ModuleParams &p) { p.light_on_fibre = true; });
    testing::internal::CaptureStdout();
    APDTuning(&samples, 60);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(texts_in(Window::ApdAdjust).back(), "APD Tuning Start Failed! ret = -1");
    EXPECT_EQ(samples.iNum, 0);
    EXPECT_NE(Log().find("APD Tuning Start Failed! ret = -1\n"), std::string::npos);
}

TEST_F(Calibration, SilentFpgaEndsTheCalibration)
{
    // An acquisition that never finishes is told apart from a failed search by its code, -14
    // instead of -1.
    fpga_window_set_acq_fault(&station->window(), FPGA_ACQ_NEVER_DONE);
    testing::internal::CaptureStdout();
    APDTuning(&samples, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(texts_in(Window::ApdAdjust).back(), "APD Tuning Start Failed! ret = -14");

    // Silent from the first sample on.
    fpga_window_set_acq_fault(&station->window(), FPGA_ACQ_WORKS);
    // The wait below counts texts from zero, so those of the first run must go first.
    optical_test::clear_shown_texts();
    bool bShown = false;
    std::thread silence([this, &bShown] {
        // Two texts mean that the trial's sample and the first settling minute are out. The fault
        // then meets the sampling and not the trial, so the final text says "Tuning Failed"
        // without "Start".
        bShown = scenario::WaitUntil([] { return texts_in(Window::ApdAdjustInfo2).size() >= 2; },
                                     60.0, std::chrono::microseconds(200));
        fpga_window_set_acq_fault(&station->window(), FPGA_ACQ_NEVER_READY);
    });
    testing::internal::CaptureStdout();
    APDTuning(&samples, 1);
    testing::internal::GetCapturedStdout();
    silence.join();
    ASSERT_TRUE(bShown) << "the calibration shows its first samples";
    EXPECT_EQ(texts_in(Window::ApdAdjust).back(), "APD Tuning Failed! ret = -14");
    EXPECT_EQ(samples.iNum, 0);
}

TEST_F(Calibration, SensorThatNeverAnswersEndsAfterTwentyOneReadings)
{
    // The search itself goes on without it (from the start code of 0
    // degrees); the sampling needs it.
    bus_lines_set_present(&station->module_bus(), BUS_DEVICE_SENSOR, 0);
    testing::internal::CaptureStdout();
    APDTuning(&samples, 1);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(texts_in(Window::ApdAdjust).back(), "tmpCount = 21");
    EXPECT_NE(console.find("tmpCount = 21\n"), std::string::npos);
    // The start code is 0x600 + 5 x 0 = 0x600 when the temperature counts as 0 degrees.
    EXPECT_NE(console.find("Apd: 600 , mean: "), std::string::npos);
    EXPECT_EQ(samples.iNum, 0);
}

} // namespace
