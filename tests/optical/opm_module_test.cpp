/*
 * Runs the optical module's software against a simulated station: start-up, register access,
 * setters, temperature reading, the stored tuning record and the measuring fixture. Most tests
 * begin from StartedModule, which has already run start-up, and then compare registers, recorded
 * bus writes, console output or window texts with exact expected values. Control travels from a
 * setter through the driver to the register window, while the tuning record travels between the
 * global working copy and the module's memory. The control registers also have shadows in
 * CurrCtrl0 and CurrCtrl1, which can differ from what the register holds.
 */
#include "app/optical/fixture_connect.h"
#include "app/optical/fixture_link.h"
#include "app/optical/fpga_load.h"
#include "app/optical/opm_init.h"
#include "app/optical/opm_phase.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_setters.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_temperature.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/opm_share.h"
#include "platform/platform.h"
#include "sim/board/bitstreams.h"
#include "sim/station/station.h"
#include "tests/optical/shown_texts.h"
#include "tests/optical/started_module.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace
{

using optical_test::LatestWrites;
using optical_test::ShownText;
using optical_test::StartedModule;
using optical_test::Window;

// The phase table for cycle 210, word 0 first: eight words, four times.
const uint16_t kPhaseWords[8] = {0x3b44, 0x2731, 0x131d, 0x0009, 0xedf7, 0xd9e3, 0xc5cf, 0xb2bc};

// The phase table's writes: words 1 to 31 in order, word 0 last.
std::vector<std::pair<unsigned, unsigned>> PhaseTableWrites()
{
    std::vector<std::pair<unsigned, unsigned>> writes;
    // Each word packs two signed phase steps, the earlier one in the low byte: steps 68 and 59 are
    // 0x44 and 0x3b, hence 0x3b44. The eight words cover sixteen steps, so k % 8 repeats the
    // pattern through register 0x39.
    for (unsigned k = 1; k < 32; k++)
        writes.emplace_back(0x1a + k, kPhaseWords[k % 8]);
    writes.emplace_back(0x1a, kPhaseWords[0]);
    return writes;
}

TEST_F(StartedModule, StartUpDownloadsReadsAndProgramsInOrder)
{
    // The later checks rely on an open module, so a failed start ends the test here.
    ASSERT_EQ(start_result, OPM_OK);
    ASSERT_GE(opticFD, 0);
    // A fresh module has no record yet, so the defaults stay.
    EXPECT_EQ(console, "PB8 = 0\nPB9 = 0\nPB27 = 1\n\n"
                       "fpga file name is /app/fct/k750fpga_LAT_LFE5U-45F.bit\n\n"
                       "write done\n"
                       "***********\xb3\xf5\xca\xbc\xd5\xfb\xb6\xa8\xb2\xce\xca\xfd***********\n"
                       "pOpmTunning->iAtt0=0500\npOpmTunning->iAtt1=0400\n"
                       "pOpmTunning->iVddValue[0]=0810\npOpmTunning->iVddValue[1]=0000\n"
                       "pOpmTunning->iVddValue[2]=0000\npOpmTunning->iVddValue[3]=0000\n"
                       "pOpmTunning->iApdVoltage[0]=0000\npOpmTunning->iApdVoltage[1]=0000\n"
                       "pOpmTunning->iApdVoltage[2]=0000\npOpmTunning->iApdVoltage[3]=0000\n"
                       "pOpmTunning->iApdVoltage[4]=0000\npOpmTunning->iApdVoltage[5]=0000\n"
                       "pOpmTunning->iApdBias[0]=0600\npOpmTunning->iApdBias[1]=0550\n"
                       "pOpmTunning->iApdBias[2]=0550\npOpmTunning->iApdBias[3]=0550\n"
                       "pOpmTunning->fTempCoefficient[0]=0.000000\n"
                       "pOpmTunning->fTempCoefficient[1]=0.000000\n"
                       "pOpmTunning->fTempCoefficient[2]=0.000000\n"
                       "pOpmTunning->fTempCoefficient[3]=0.000000\n"
                       "pOpmTunning->fTempCoefficient[4]=0.000000\n"
                       "pOpmTunning->fTempCoefficient[5]=0.000000\n"
                       "pOpmTunning->iTemperatureSet=0.000000\n"
                       "**********************************\n"
                       "GetOpmTemperature:temperature=25.000000\n"
                       "Temperature =25.000000\n");
    EXPECT_EQ(station->fpga_download().configured_bitstream(),
              simboard::bitstream_bytes(simboard::bitstream_files()[0]));
    EXPECT_TRUE(station->modules().loaded("mod_keyscan"));

    // Everything after the temperature reading, register by register.
    std::vector<std::pair<unsigned, unsigned>> expected = {
        {0x0a, 0x1b0},  {0x09, 0x810},  {0x0b, 0x600}, {0x05, 0x6000}, {0x06, 0x50},  {0x06, 0x40},
        {0x05, 0x6000}, {0x05, 0x6000}, {0x07, 0x500}, {0x08, 0x400},  {0x01, 0x7f8}, {0x19, 0}};
    const auto phase = PhaseTableWrites();
    expected.insert(expected.end(), phase.begin(), phase.end());
    // Only the newest 44 writes are compared, 12 settings and 32 phase words, because the window
    // may hold earlier ones. The order matters as well as the values: register 0x06 gets 0x50 and
    // then 0x40.
    EXPECT_EQ(LatestWrites(station->window(), expected.size()), expected);
    EXPECT_EQ(CurrCtrl0, 0x6000);
    // The shadow keeps 0x50 although the last value written to register 0x06 was 0x40; the control
    // setters build on the shadow, not on the register.
    EXPECT_EQ(CurrCtrl1, 0x50);
}

TEST_F(StartedModule, RegistersAreNamedByTheirBusAddress)
{
    unsigned int uiValue = 0x12abc;
    // The register index is half the bus address, cut to 16 bits: 0x30000014 / 2 is 0x1800000a,
    // which leaves 0x0a. The value is passed by pointer because the call also hands back what was
    // written.
    ASSERT_EQ(write_opt_reg(opticFD, 0x30000014, &uiValue), 0);
    EXPECT_EQ(uiValue, 0x2abcu); // what the driver wrote: the low 16 bits
    EXPECT_EQ(Register(0x0a), 0x2abc);
    unsigned int uiRead = 0;
    ASSERT_EQ(read_opt_reg(opticFD, 0x30000014, &uiRead), 0);
    EXPECT_EQ(uiRead, 0x2abcu);

    // The index keeps the low 16 bits of the halved address.
    uiValue = 0x5a5a;
    // The last phase register: 0x30000034 + 62 is 0x30000072, half of that is 0x18000039, and the
    // low 16 bits give index 0x39.
    ASSERT_EQ(write_opt_reg(opticFD, 0x30000034 + 2 * 31, &uiValue), 0);
    EXPECT_EQ(Register(0x39), 0x5a5a);
}

TEST_F(StartedModule, SettersMaskTheirValue)
{
    struct Case {
        S32 (*setter)(U16);
        U16 value;
        unsigned index;
        uint16_t written;
    };
    // Each value has bits set above the low 12, which the setter must drop: 0x1234 is written as
    // 0x234 and 0xf500 as 0x500.
    const Case cases[] = {
        {OPMSetApd, 0x1234, 0x0a, 0x234},     {OPMSetVdd, 0xffff, 0x09, 0xfff},
        {OPMSetApdBias, 0x1600, 0x0b, 0x600}, {OPMSetAtt0, 0xf500, 0x07, 0x500},
        {OPMSetAtt1, 0x1400, 0x08, 0x400},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.setter(c.value), OPM_OK);
        EXPECT_EQ(Register(c.index), c.written) << "register " << c.index;
    }
}

TEST_F(StartedModule, ControlSettersRebuildTheRegisterFromTheirShadow)
{
    // Start-up left the laser control at 0x40 with the shadow at 0x50.
    ASSERT_EQ(Register(0x06), 0x40);
    EXPECT_EQ(OPMSetWaveLen(1), OPM_OK);
    EXPECT_EQ(Register(0x06), 0x50);
    EXPECT_EQ(OPMSetWaveLen(0), OPM_OK);
    EXPECT_EQ(Register(0x06), 0x10);
    // The wavelength occupies bits 6 and 7, so 7 is cut to 3 and becomes 0xc0; with the 0x10 that
    // stays in the shadow the register reads 0xd0.
    EXPECT_EQ(OPMSetWaveLen(7), OPM_OK);
    EXPECT_EQ(Register(0x06), 0xd0);

    // The front amplifier has three bits, so 0xf is cut to 7.
    EXPECT_EQ(OPMSetFrontAmp(0xf), OPM_OK);
    EXPECT_EQ(Register(0x05), 0x6007);
    // The resistor setting has two bits from bit 8 up, so 5 is cut to 1 and adds 0x100; the 7 set
    // just before must survive.
    EXPECT_EQ(OPMSetResistorAmp(5), OPM_OK);
    EXPECT_EQ(Register(0x05), 0x6107);
    // A whole value written by a procedure leaves the shadow alone.
    ASSERT_EQ(OPMWriteReg(OPM_AMP_CTRL_REG, 0x2001), 0);
    EXPECT_EQ(OPMSetFrontAmp(2), OPM_OK);
    // 0x6102 comes from the shadow 0x6107 with its low three bits replaced. Had the setter read
    // the register back, the result would have been built on 0x2001.
    EXPECT_EQ(Register(0x05), 0x6102);
}

TEST_F(StartedModule, PhaseTableEndsWithItsFirstWord)
{
    EXPECT_EQ(OPMSetPhase(), 0);
    EXPECT_EQ(LatestWrites(station->window(), 32), PhaseTableWrites());
}

TEST_F(StartedModule, TemperatureComesFromTheSensor)
{
    // A value below zero, one above and zero itself. -12.5 and 85.125 are exact in binary, so the
    // float result and the printed text can be compared without a tolerance.
    for (int32_t millicelsius : {-12500, 85125, 0}) {
        station->thermal().set_constant(millicelsius / 1000.0f);
        optical_test::clear_shown_texts();
        // A value the sensor is never set to here, so a reading that was not stored shows up.
        float fTemp = 1000.0f;
        testing::internal::CaptureStdout();
        EXPECT_EQ(GetOpmTemperature(opticFD, &fTemp), 0);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(fTemp, millicelsius / 1000.0f);
        char expected[64];
        snprintf(expected, sizeof(expected), "temperature=%f", millicelsius / 1000.0);
        EXPECT_EQ(console, std::string("GetOpmTemperature:") + expected + "\n");
        // The window gets the same text as the console, but without the function name in front.
        EXPECT_EQ(optical_test::shown_texts(),
                  (std::vector<ShownText>{{Window::ApdAdjust, expected}}));
    }

    bus_lines_set_present(&station->module_bus(), BUS_DEVICE_SENSOR, 0);
    optical_test::clear_shown_texts();
    float fTemp = 1000.0f;
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetOpmTemperature(opticFD, &fTemp), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GetOpmTemperature: get opm temperature failed! iErr = -1\n");
    // On failure the caller's variable must keep its old value.
    EXPECT_EQ(fTemp, 1000.0f);
    EXPECT_EQ(optical_test::shown_texts(),
              (std::vector<ShownText>{{Window::ApdAdjust, "get opm temperature failed!"}}));
}

OPM_TUNING CalibratedRecord()
{
    // Members not set below stay zero, which lets the tests compare whole records with memcmp.
    OPM_TUNING record = {};
    record.iAtt0 = 0x4c8;
    record.iAtt1 = 0x3d4;
    record.iApdBias[0] = 0x600;
    record.iVddValue[0] = 0x80e;
    record.iVddValue[3] = 0x41f;
    record.iTemperatureSet = 23.5f;
    for (int i = 0; i < 6; i++) {
        // Falls by 0x100 per entry, from 0x9c0 down to 0x4c0 at index 5, so that a swapped or
        // shifted entry would be noticed.
        record.iApdVoltageSet[i] = 0x9c0u - 0x100u * i;
        record.fTempCoefficient[i] = 1.75f;
    }
    record.OffsetPoint = -37;
    return record;
}

TEST_F(StartedModule, TuningRecordSurvivesADriverReloadAndTheNextRun)
{
    const OPM_TUNING calibrated = CalibratedRecord();
    *pOpmTunning = calibrated;
    SaveOpmTunning();

    // The device is closed before its driver is unloaded, then the driver is loaded and the device
    // opened again. The working copy is reset to the defaults after that, so a match with the
    // calibrated record can only come from what the module stored.
    CloseModule();
    ASSERT_EQ(station->optic_module().unload(), 0);
    ASSERT_EQ(plat_system("insmod /lib/modules/2.6.30/mod_lightio.ko"), 0);
    opticFD = plat_open(OPTIC_DEVICE_PATH, O_RDWR);
    ASSERT_GE(opticFD, 0);
    *pOpmTunning = defaults;
    testing::internal::CaptureStdout();
    GetOpmTunning();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(memcmp(pOpmTunning, &calibrated, sizeof(calibrated)), 0);
    EXPECT_NE(dump.find("pOpmTunning->iAtt0=04c8\n"), std::string::npos);
    EXPECT_NE(dump.find("pOpmTunning->iApdVoltage[5]=04c0\n"), std::string::npos);
    EXPECT_NE(dump.find("pOpmTunning->iTemperatureSet=23.500000\n"), std::string::npos);

    // The next run of the program, on the same instrument.
    CloseModule();
    // The old station is destroyed before the new one is built; assigning the new one directly
    // would have both alive at once.
    station.reset();
    station = std::make_unique<simstation::Station>();
    *pOpmTunning = defaults;
    testing::internal::CaptureStdout();
    EXPECT_EQ(OPMTestInit(), OPM_OK);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(memcmp(pOpmTunning, &calibrated, sizeof(calibrated)), 0);
}

TEST_F(StartedModule, UnreadableRecordLeavesTheWorkingCopyAlone)
{
    const OPM_TUNING calibrated = CalibratedRecord();
    *pOpmTunning = calibrated;
    // The calibrated record was put in the working copy but not saved, so it differs from what the
    // module holds, and any overwriting by the failed read would show.
    bus_lines_set_present(&station->module_bus(), BUS_DEVICE_EEPROM, 0);
    testing::internal::CaptureStdout();
    GetOpmTunning();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(memcmp(pOpmTunning, &calibrated, sizeof(calibrated)), 0);
}

TEST_F(StartedModule, FixtureMeasuresTheModuleTheSettersProgram)
{
    // The fixture answers in real time: its 5 s wait must stay well above a
    // loaded machine's delays.
    simplat::set_clock_speed(50.0);
    ASSERT_EQ(*static_cast<S32 *>(SerialInitThd(nullptr)), OPM_OK);
    // The nominal module's stages, without the fixture's reading noise.
    station->optics().update([](simoptical::ModuleParams &p) { p.test_point_noise_volts = 0.0f; });
    struct Case {
        S32 (*setter)(U16);
        U16 code;
        AdcChanel channel;
        float volts;
    };
    const Case cases[] = {
        {OPMSetVdd, 0x810, ADC_CHANEL_TP15, 3.0f}, {OPMSetVdd, 0x420, ADC_CHANEL_TP15, 1.5f},
        {OPMSetApd, 0x9c3, ADC_CHANEL_T70, 45.0f}, {OPMSetApd, 0x1b0, ADC_CHANEL_T70, 25.0f},
        {OPMSetAtt0, 0x4c0, ADC_CHANEL_TP3, 0.0f}, {OPMSetAtt1, 0x3d0 + 20, ADC_CHANEL_TP4, 0.01f},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(c.setter(c.code), OPM_OK);
        // None of the expected voltages is negative, so a reading that was never stored fails the
        // comparison.
        F32 fValue = -1.0f;
        ASSERT_EQ(OPMGetAdcValue(c.channel, ADCRANGE_2560MV, &fValue), OPM_OK);
        // The tolerance is finer than one supply code: 0x810 and 0x420 are 1008 codes and 1.5 V
        // apart, about 0.0015 V a code.
        EXPECT_NEAR(fValue, c.volts, 0.0005f) << "channel " << c.channel << " at code " << c.code;
    }
    F32 fSupply = 0.0f;
    EXPECT_EQ(OPMGetZhijuAdcValue(ADC_VSYS_TP97, ADCRANGE_2560MV, &fSupply, nullptr,
                                  GET_ZHIJU_ADC_VALUE, 6),
              OPM_OK);
    EXPECT_FLOAT_EQ(fSupply, 1.071f);

    // A second call while connected ends the connection. The flag is read under the mutex that
    // belongs to the shared state.
    SerialInitThd(nullptr);
    MutexLock(&OPMGUIShare.mutex);
    EXPECT_EQ(OPMGUIShare.usIsConnect, 0);
    MutexUnlock(&OPMGUIShare.mutex);
}

} // namespace
