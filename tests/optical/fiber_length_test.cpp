/*
 * Runs the fibre length adjustment with a five metre fibre, with none and without a trace, and
 * checks the offset in the return value and in the stored record. A trace without a second peak
 * stores 0, while a missing trace leaves the old offset, so the fixture first saves 777 to tell
 * the two apart.
 */
#include "app/optical/fiber_length.h"
#include "app/optical/opm_tuning_io.h"
#include "tests/optical/started_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace
{

class FibreLength : public optical_test::StartedModule
{
  protected:
    FibreLength() : StartedModule(5000.0)
    {
        // A record saved earlier, with an offset of its own.
        pOpmTunning->OffsetPoint = 777;
        SaveOpmTunning();
    }

    S32 Adjust()
    {
        // Cleared before each run, so that a message left by an earlier call in the same test
        // cannot pass for a new one.
        memset(result, 0, sizeof(result));
        testing::internal::CaptureStdout();
        const S32 offset = CalExFiberLen(result);
        adjust_console = testing::internal::GetCapturedStdout();
        return offset;
    }

    void Plug(void (*fibre)(simoptical::ModuleParams &))
    {
        optics().update([fibre](simoptical::ModuleParams &p) { fibre(p); });
    }

    char result[128];
    std::string adjust_console;
};

TEST_F(FibreLength, FiveMetreFibreGivesTheOffsetOfItsStart)
{
    MakeDirectory("/mnt/usb");
    Plug(simoptical::plug_five_metre_fibre);
    EXPECT_EQ(Adjust(), 938);
    EXPECT_STREQ(result, "Adjust Success");
    EXPECT_EQ(StoredRecord().OffsetPoint, 938);
    const std::string positions = "Position[0]=0\nPosition[1]=0\nPosition[2]=0\n"
                                  "Position[3]=960\nPosition[4]=1085\n";
    // The same five positions are expected twice in a row, directly before the offset.
    EXPECT_NE(adjust_console.find(positions + positions +
                                  "------OffsetPoint = 938--------\n"
                                  "--------------Adjust Success-------------\n"),
              std::string::npos)
        << adjust_console;

    std::ifstream file(simplat::host_path("/mnt/usb/LogSignal[0].txt"), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    // One line for each of 8192 points.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8192);
    EXPECT_EQ(num, 1);
}

TEST_F(FibreLength, NoSecondPeakIsAnErrorWithOffsetZero)
{
    Plug(simoptical::unplug_fibre);
    EXPECT_EQ(Adjust(), 0);
    EXPECT_STREQ(result, "Adjust Error");
    EXPECT_EQ(StoredRecord().OffsetPoint, 0);
    EXPECT_NE(adjust_console.find("------OffsetPoint = 0--------\n"), std::string::npos);
}

void *NoMemory(size_t)
{
    return nullptr;
}

TEST_F(FibreLength, WithoutATraceTheRecordKeepsItsOffset)
{
    Plug(simoptical::plug_five_metre_fibre);
    // Makes the trace buffer's allocation fail, so the adjustment ends before it has data.
    CalExFiberLenAlloc = NoMemory;
    EXPECT_EQ(Adjust(), 0);
    EXPECT_STREQ(result, "Adjust Error");
    EXPECT_EQ(StoredRecord().OffsetPoint, 777);
    EXPECT_EQ(pOpmTunning->OffsetPoint, 777);

    // Memory works again from here, so the second failure can come only from the acquisition.
    CalExFiberLenAlloc = malloc;
    fpga_window_set_acq_fault(&station->window(), FPGA_ACQ_NEVER_READY);
    EXPECT_EQ(Adjust(), 0);
    EXPECT_STREQ(result, "Adjust Error");
    EXPECT_EQ(StoredRecord().OffsetPoint, 777);
}

} // namespace
