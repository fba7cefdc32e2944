// The factory flow end to end: fctbench-sim runs each scenario script of
// this folder headless, as an operator would use the station, and the
// test checks its verdict, the reference screens and the models' state.
#include "crc32c.h"
#include "sim/optical/module_params.h"
#include "sim/screen/png_image.h"
#include "tests/e2e/reference_screens.h"
#include "tests/e2e/screen_text.h"
#include "tests/e2e/stored_record.h"
#include "tests/sim/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace e2etest
{
namespace
{

using simtest::ProgramResult;
using simtest::TempDir;

// Fast enough that the ADC check's ten seconds take one, slow enough for
// a sanitizer build.
const char *const kSpeed = "10";

// The colour of the EEPROM view's lines.
constexpr unsigned kOrange = 0xF8A800;

class FactoryFlow : public ::testing::Test
{
  protected:
    ProgramResult Run(const std::string &script, const std::vector<std::string> &options = {},
                      const char *speed = kSpeed)
    {
        std::vector<std::string> arguments = {
            "--headless", "--speed",  speed,
            "--root",     "root",     "--shots",
            "shots",      "--script", std::string(FCT_E2E_DIR) + "/" + script};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ProgramResult result = simtest::RunSimulatorProgram(arguments, dir_.path(), 600.0);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("fctbench-sim: stopped cleanly"), std::string::npos);
        // Nothing but the root, the shots and the traces.
        for (const auto &entry : std::filesystem::directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "root" || name == "shots" || name.rfind("bus", 0) == 0) << name;
        }
        return result;
    }

    std::string Shot(const std::string &name) const
    {
        return dir_.path() + "/shots/" + name + ".png";
    }

    // A page of an EEPROM model as the instrument root keeps it.
    std::vector<uint8_t> EepromPage(const char *file, unsigned page) const
    {
        std::ifstream image(dir_.path() + "/root/sim/" + file, std::ios::binary);
        std::vector<uint8_t> bytes(128);
        image.seekg(page * 128);
        image.read(reinterpret_cast<char *>(bytes.data()), 128);
        EXPECT_TRUE(image) << file;
        return bytes;
    }

    // The main board's test record on page 0: marker 13 and its CRC.
    void ExpectBoardTestRecord() const
    {
        const std::vector<uint8_t> page = EepromPage("mainboard_eeprom.bin", 0);
        uint32_t marker = 0;
        uint32_t crc = 0;
        memcpy(&marker, page.data(), 4);
        memcpy(&crc, page.data() + 124, 4);
        EXPECT_EQ(marker, 13u);
        EXPECT_EQ(crc, crc32c(page.data(), 124));
    }

    std::string Root() const { return dir_.path() + "/root"; }

    // The tuning record the module holds, as the next power-on reads it.
    OPM_TUNING StoredRecord() const
    {
        OPM_TUNING record = {};
        std::string error;
        EXPECT_TRUE(ReadStoredRecord(Root(), record, error)) << error;
        return record;
    }

    // The EEPROM view of screenshot `shot` shows every field of `record`
    // where the view puts it: two columns of twelve lines.
    void ExpectEepromView(const std::string &shot, const OPM_TUNING &record) const
    {
        std::vector<std::string> lines;
        auto add = [&](const char *format, auto value) {
            char line[64];
            snprintf(line, sizeof(line), format, value);
            lines.push_back(line);
        };
        add("pOpmTunning->iAtt0=%04x", record.iAtt0);
        add("pOpmTunning->iAtt1=%04x", record.iAtt1);
        for (int i = 0; i < 4; i++)
            add(("pOpmTunning->iVdd" + std::to_string(i) + " =%04x").c_str(), record.iVddValue[i]);
        for (int i = 0; i < 4; i++)
            add(("pOpmTunning->iApdBias" + std::to_string(i) + " =%04x").c_str(),
                record.iApdBias[i]);
        add("pOpmTunning->iTemperatureSet=%04x", static_cast<unsigned>(record.iTemperatureSet));
        for (int i = 0; i < 6; i++)
            add(("pOpmTunning->iApdVoltageSet" + std::to_string(i) + " =%04x").c_str(),
                record.iApdVoltageSet[i]);
        for (int i = 0; i < 6; i++)
            add(("pOpmTunning->fTempCoefficient" + std::to_string(i) + " =%5.2f").c_str(),
                static_cast<double>(record.fTempCoefficient[i]));
        add("pOpmTunning->OffsetPoint =%04x", static_cast<unsigned>(record.OffsetPoint));
        const ScreenText screen(Shot(shot), Root());
        for (size_t i = 0; i < lines.size(); i++)
            EXPECT_EQ(screen.Check(lines[i], i < 12 ? 20 : 420,
                                   40 + 20 * static_cast<unsigned>(i % 12), kOrange),
                      "")
                << shot;
    }

    // The APD tuning's five targets descend, so do its codes.
    static void ExpectApdSetPointsTuned(const OPM_TUNING &record)
    {
        for (int i = 0; i < 4; i++)
            EXPECT_GT(record.iApdVoltageSet[i], record.iApdVoltageSet[i + 1]) << i;
        EXPECT_GT(record.iApdVoltageSet[4], 0u);
    }

    bool SameShots(const std::string &a, const std::string &b) const
    {
        std::string error;
        const auto first = simscreen::ReadPng(Shot(a), error);
        const auto second = simscreen::ReadPng(Shot(b), error);
        EXPECT_TRUE(first && second) << error;
        return first && second && first->rgb == second->rgb;
    }

    TempDir dir_;
};

TEST_F(FactoryFlow, FirstScreenOfEveryWindowMatchesItsReference)
{
    Run("first_screens.scn");
    for (const char *screen : {"screen-main-menu", "screen-main-board", "screen-key-check",
                               "screen-optical-menu", "screen-opm-fct", "screen-opm-adjust",
                               "screen-optical-check", "screen-apd-adjust", "screen-eeprom-view"})
        EXPECT_EQ(CompareWithReference(Shot(screen), FCT_E2E_DIR "/references", screen), "");
}

TEST_F(FactoryFlow, MainBoardConnectAutoAndTheSummary)
{
    Run("mainboard_auto.scn");
    ExpectBoardTestRecord();
}

TEST_F(FactoryFlow, MainBoardFaultsShowAsFailures)
{
    Run("mainboard_faults.scn");
}

TEST_F(FactoryFlow, PowerCutDuringTheBoardEepromCheckThenAFreshStart)
{
    const ProgramResult result = Run("power_cut.scn");
    // Switched on twice: start-up ran again, from the EEPROM contents.
    size_t starts = 0;
    for (size_t at = 0; (at = result.out.find("OPMTestInit ok", at)) != std::string::npos; at++)
        starts++;
    EXPECT_EQ(starts, 2u) << result.out;
    ExpectBoardTestRecord();
}

// The module's temperature from --thermal at the first power-on; the
// temperature and the faults a script set are still there after a cut.
TEST_F(FactoryFlow, PowerCutKeepsTheFaultsAndTheTemperature)
{
    const ProgramResult result = Run("power_cut_world.scn", {"--thermal", "31.5"});
    const size_t first = result.out.find("GetOpmTemperature:temperature=31.500000");
    EXPECT_NE(first, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("GetOpmTemperature:temperature=40.000000", first), std::string::npos)
        << result.out;
}

// Both module buses recorded from power-on, one file per power-on: the
// driver's start-up reads the module EEPROM and the temperature sensor.
TEST_F(FactoryFlow, BusTraceRecordsEveryPowerOn)
{
    Run("power_cut.scn", {"--trace-bus", "bus.vcd"});
    for (const char *file : {"bus.vcd", "bus-1.vcd"}) {
        std::ifstream trace(dir_.path() + "/" + file);
        ASSERT_TRUE(trace) << file;
        std::string line;
        bool header = false;
        size_t eeprom_data = 0;
        size_t sensor_clock = 0;
        while (std::getline(trace, line)) {
            header = header || line == "$enddefinitions $end";
            eeprom_data += line == "0\"" || line == "1\"";
            sensor_clock += line == "0$" || line == "1$";
        }
        EXPECT_TRUE(header) << file;
        EXPECT_GT(eeprom_data, 1000u) << file;
        EXPECT_GT(sensor_clock, 10u) << file;
    }
}

// The knob's flash lasts 100 ms of the instrument's time: 1 ms of real
// time at speed 100, and a script sees it all the same.
TEST_F(FactoryFlow, TheKnobsFlashIsSeenAtEverySpeed)
{
    for (const char *speed : {"1", "20", "100"}) {
        SCOPED_TRACE(std::string("speed ") + speed);
        Run("knob_flash.scn", {}, speed);
    }
}

// The bytes a trace's EEPROM bus carried from the driver, as sigrok's I2C
// decoder reads them, and the addresses it wrote to.
struct DecodedBus {
    std::vector<uint8_t> written;
    std::set<unsigned> addressed;
};

DecodedBus DecodeEepromBus(const std::string &trace)
{
    DecodedBus bus;
    const std::string command = "timeout 300 sigrok-cli -I vcd -i '" + trace +
                                "' -P i2c:scl=e2p_scl:sda=e2p_sda -A i2c=address-write:data-write";
    FILE *decoder = popen(command.c_str(), "r");
    EXPECT_NE(decoder, nullptr);
    if (decoder == nullptr)
        return bus;
    char line[256];
    unsigned value = 0;
    while (fgets(line, sizeof(line), decoder) != nullptr) {
        if (sscanf(line, "i2c-1: Data write: %x", &value) == 1)
            bus.written.push_back(static_cast<uint8_t>(value));
        else if (sscanf(line, "i2c-1: Address write: %x", &value) == 1)
            bus.addressed.insert(value);
    }
    EXPECT_EQ(pclose(decoder), 0) << command;
    return bus;
}

// The trace of a power-on that stored the record starts at time 0 and
// decodes as I2C with sigrok: the driver wrote the record's bytes to the
// EEPROM's address.
TEST_F(FactoryFlow, ATraceOfTheStoredRecordDecodesAsI2c)
{
    Run("trace_record.scn", {"--trace-bus", "bus.vcd"});
    const OPM_TUNING stored = StoredRecord();
    const std::string trace = dir_.path() + "/bus.vcd";
    std::ifstream file(trace);
    std::string line;
    long long first = -1;
    while (first <= 0 && std::getline(file, line))
        if (line.size() > 1 && line[0] == '#')
            first = std::stoll(line.substr(1));
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 100000000) << "the first change within 10 s of the power-on, in 100 ns";

    const DecodedBus bus = DecodeEepromBus(trace);
    EXPECT_EQ(bus.addressed, std::set<unsigned>({0x51})) << "the EEPROM's address, and no other";
    const auto *record = reinterpret_cast<const uint8_t *>(&stored);
    EXPECT_NE(std::search(bus.written.begin(), bus.written.end(), record, record + sizeof(stored)),
              bus.written.end())
        << "the record among the " << bus.written.size() << " bytes written";
}

// Pulled out during a tuning, the cable costs every reading its five
// seconds of time-out, so that half runs on a faster clock.
TEST_F(FactoryFlow, FixtureUnpluggedFailsTheConnectOrTheTuningAndTheStationStaysUsable)
{
    Run("fixture_unplugged.scn");
    Run("fixture_unplugged_tuning.scn", {}, "100");
}

TEST_F(FactoryFlow, OpmFctChecksOnAHealthyModule)
{
    Run("optical_fct.scn");
}

// The four tunings, the optical check and the deviation adjustment store
// one record; the EEPROM view shows it, and shows it again after the
// program was started anew.
TEST_F(FactoryFlow, TuningsAndAdjustmentsAreStoredShownAndKeptOverARestart)
{
    Run("optical_tuning.scn");
    const OPM_TUNING tuned = StoredRecord();
    ExpectEepromView("eeprom-view-tuned", tuned);
    // The VDD tuning's targets descend, so do its codes.
    for (int i = 0; i < 3; i++)
        EXPECT_GT(tuned.iVddValue[i], tuned.iVddValue[i + 1]) << i;
    ExpectApdSetPointsTuned(tuned);
    EXPECT_EQ(tuned.OffsetPoint, 938) << "the offset the deviation adjustment showed";

    Run("optical_restart.scn");
    const OPM_TUNING restarted = StoredRecord();
    EXPECT_EQ(memcmp(&restarted, &tuned, sizeof(tuned)), 0);
    EXPECT_TRUE(SameShots("eeprom-view-restarted", "eeprom-view-tuned"));
}

// Ten samples, at 0 to 18 degrees: the fitted line's slope in every
// coefficient and the set points from its intercept, close to the
// module's own breakdown codes. The search finds each code only to within
// its 16-code steps, so the slope is known to a sixth and the intercept to
// some 40 codes: a fit of the wrong samples is off by far more.
TEST_F(FactoryFlow, ShortApdCalibrationInAChamberStoresTheFit)
{
    Run("apd_calibration.scn", {}, "3000");
    const OPM_TUNING calibrated = StoredRecord();
    ExpectEepromView("eeprom-view-calibrated", calibrated);
    const simoptical::ModuleParams module;
    for (float coefficient : calibrated.fTempCoefficient)
        EXPECT_NEAR(coefficient, module.breakdown_codes_per_degree, 2.5);
    EXPECT_EQ(calibrated.iTemperatureSet, 0.0f);
    // Set point 0 lies 15 codes below the breakdown code at 0 degrees.
    const float breakdown_at_0c =
        module.breakdown_code_25c - 25.0f * module.breakdown_codes_per_degree;
    EXPECT_NEAR(calibrated.iApdVoltageSet[0] + 15.0f, breakdown_at_0c, 40.0f);
}

// Power cuts armed at a count of operations on the module's buses just
// before the APD tuning starts: the tuning does not use those buses, so
// each cut strikes inside the driver's write of the record (the
// instrument would not start again otherwise). The next power-on reads a
// whole record: the old one after the early cut, the new one, which only
// the APD set points tell from the old, after the late cut.
TEST_F(FactoryFlow, PowerCutsDuringATuningsSaveLeaveTheOldOrTheNewRecord)
{
    Run("power_cut_tuning.scn");
    const OPM_TUNING tuned = StoredRecord();
    ExpectEepromView("eeprom-view-after-late-cut", tuned);
    ExpectApdSetPointsTuned(tuned);
    OPM_TUNING before = tuned;
    for (uint32_t &set_point : before.iApdVoltageSet)
        set_point = 0;
    ExpectEepromView("eeprom-view-before", before);
    EXPECT_TRUE(SameShots("eeprom-view-after-early-cut", "eeprom-view-before"));
}

} // namespace
} // namespace e2etest
