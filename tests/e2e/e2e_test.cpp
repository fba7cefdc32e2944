// The factory flow end to end: fctbench-sim runs each scenario script of
// this folder headless, as an operator would use the station, and the
// test checks its verdict, the reference screens and the models' state.
#include "crc32c.h"
#include "tests/e2e/reference_screens.h"
#include "tests/sim/program_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace e2etest
{
namespace
{

using simtest::ProgramResult;
using simtest::TempDir;

// Fast enough that the ADC check's ten seconds take one, slow enough for
// a sanitizer build.
const char *const kSpeed = "10";

class FactoryFlow : public ::testing::Test
{
  protected:
    ProgramResult Run(const std::string &script, const std::vector<std::string> &options = {})
    {
        std::vector<std::string> arguments = {
            "--headless", "--speed",  kSpeed,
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

    TempDir dir_;
};

TEST_F(FactoryFlow, FirstScreenOfEveryWindowMatchesItsReference)
{
    Run("first_screens.scn");
    for (const char *screen : {"screen-main-menu", "screen-main-board", "screen-key-check"})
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

TEST_F(FactoryFlow, FixtureUnpluggedFailsTheConnectAndTheStationStaysUsable)
{
    Run("fixture_unplugged.scn");
}

} // namespace
} // namespace e2etest
