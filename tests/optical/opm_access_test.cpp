/*
 * Tests the parts of module access that need no working optical driver: the phase table's
 * calculation, the edit of the tuning record, and what start-up and the setters do when the device
 * cannot be opened. The record tests work on a global and put it back afterwards. The driver tests
 * run against a simulated station, where start-up gets as far as the FPGA download and every
 * setter tried reports a failed write.
 */
#include "app/optical/fpga_load.h"
#include "app/optical/opm_init.h"
#include "app/optical/opm_phase.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_setters.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_tuning_io.h"
#include "sim/board/bitstreams.h"
#include "sim/station/station.h"

#include <gtest/gtest.h>

namespace
{

TEST(PhaseTable, StepsForCycle210RepeatEverySixteenEntries)
{
    const int pattern[16] = {68, 59, 49, 39, 29, 19, 9, 0, -9, -19, -29, -39, -49, -59, -68, -78};
    UCHAR buf[OPM_PHASE_STEPS];
    CalShiftPhase4_90(210, buf);
    // The table stores signed steps in unsigned bytes, so -9 is held as 0xf7 (247); without the
    // cast, the second half of the pattern would not compare equal.
    for (int i = 0; i < OPM_PHASE_STEPS; i++)
        EXPECT_EQ(static_cast<signed char>(buf[i]), pattern[i % 16]) << "step " << i;
}

class TuningRecord : public ::testing::Test
{
  protected:
    // The record is a global shared by the tests of this program, so each test hands it back as it
    // found it.
    TuningRecord() : saved(cOpmTunning) {}
    ~TuningRecord() override { cOpmTunning = saved; }
    OPM_TUNING saved;
};

TEST_F(TuningRecord, BreakdownCodeBelow1600ChangesNothing)
{
    const OPM_TUNING before = *pOpmTunning;
    testing::internal::CaptureStdout();
    ChangeOpmTunning(1599, 25.0f, 1.5f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "BreakVoltage is too small\xa3\xacSet Apd Failed! \r\n ");
    EXPECT_EQ(memcmp(&before, pOpmTunning, sizeof(before)), 0);
}

TEST_F(TuningRecord, BreakdownCodeGivesTheFiveSetPoints)
{
    ChangeOpmTunning(1600, 0.0f, 2.25f);
    // The first four set points lie 15, 45, 145 and 455 codes below the breakdown code, so 1600
    // gives 1585, 1555, 1455 and 1145; the last two are 0. 1600 is also the lowest code accepted,
    // as 1599 is refused above.
    const uint32_t expected[6] = {1585, 1555, 1455, 1145, 0, 0};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(pOpmTunning->iApdVoltageSet[i], expected[i]) << i;
        EXPECT_EQ(pOpmTunning->fTempCoefficient[i], 2.25f) << i;
    }
    EXPECT_EQ(pOpmTunning->iTemperatureSet, 0.0f);

    ChangeOpmTunning(0x9c3, 31.5f, -0.5f);
    EXPECT_EQ(pOpmTunning->iApdVoltageSet[0], 0x9c3u - 15);
    EXPECT_EQ(pOpmTunning->iTemperatureSet, 31.5f);
    EXPECT_EQ(pOpmTunning->iAtt0, saved.iAtt0);
}

// A station whose mod_lightio.ko is missing.
class WithoutDriver : public ::testing::Test
{
  protected:
    WithoutDriver() : instrument(1000.0) { simplat::remove_command(simkernel::kInsmodCommand); }
    ~WithoutDriver() override { opticFD = -1; }
    simplat::ScopedInstrument instrument;
    simstation::Station station;
};

TEST_F(WithoutDriver, StartUpLoadsTheFpgaAndStopsAtTheMissingDriver)
{
    // With the name emptied, the one printed below must have been chosen by this start-up and not
    // left by an earlier test.
    cFpgaFileName[0] = '\0';
    testing::internal::CaptureStdout();
    EXPECT_EQ(OPMTestInit(), OPM_DEVICE_OPEN_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PB8 = 0\nPB9 = 0\nPB27 = 1\n\nfpga file name is " FPGA_FILE_LATTICE_45F
              "\n\nwrite done\nopen optic failed\n");
    EXPECT_EQ(opticFD, -1);
    EXPECT_TRUE(station.modules().loaded("mod_fpgaload"));
    EXPECT_TRUE(station.modules().loaded("mod_keyscan"));
    EXPECT_EQ(station.fpga_download().configured_bitstream(),
              simboard::bitstream_bytes(simboard::bitstream_files()[0]));
}

TEST_F(WithoutDriver, SettersFailButKeepTheirShadows)
{
    CurrCtrl0 = 0x6000;
    CurrCtrl1 = 0x50;
    for (S32 (*setter)(U16) : {OPMSetApd, OPMSetVdd, OPMSetApdBias, OPMSetAtt0, OPMSetAtt1})
        EXPECT_EQ(setter(0x123), OPM_REG_WRITE_FAILED);
    EXPECT_EQ(OPMSetFrontAmp(3), OPM_REG_WRITE_FAILED);
    EXPECT_EQ(OPMSetResistorAmp(2), OPM_REG_WRITE_FAILED);
    EXPECT_EQ(OPMSetWaveLen(2), OPM_REG_WRITE_FAILED);
    // The shadows change although the writes failed. Amplifier 3 fills the low bits and resistor 2
    // goes in at bit 8, giving 0x6203; wavelength 2 goes in at bit 6 beside the kept 0x10, giving
    // 0x90.
    EXPECT_EQ(CurrCtrl0, 0x6203);
    EXPECT_EQ(CurrCtrl1, 0x90);
    // The phase table sums the results of its first 31 writes.
    EXPECT_EQ(OPMSetPhase(), -31);
    unsigned int uiValue = 0x5555;
    EXPECT_NE(read_opt_reg(opticFD, OPM_APD_REG, &uiValue), 0);
    EXPECT_EQ(uiValue, 0x5555u);
}

} // namespace
