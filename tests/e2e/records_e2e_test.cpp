// The unit records end to end: fctbench-sim runs a unit through a stage
// as an operator would, with the scanner naming it, and the test reads
// the record the card holds, checks every line's CRC (with zlib's, not the
// station's) and sequence, and checks its values against the texts the
// screenshots show.
#include "sim/screen/png_image.h"
#include "tests/e2e/screen_text.h"
#include "tests/sim/program_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace e2etest
{
namespace
{

using nlohmann::json;
using simtest::ProgramResult;
using simtest::TempDir;

constexpr unsigned kWhite = 0xFFFFFF;
constexpr unsigned kOrange = 0xF8A800;

// One run file, every line checked on its bytes.
struct RunFile {
    std::string name;
    std::vector<json> lines;

    // The last step line of `id`, or the first with `first`.
    json Step(const std::string &id, bool first = false) const
    {
        json found;
        for (const json &line : lines)
            if (line.value("type", "") == "step" && line.value("step", "") == id) {
                found = line;
                if (first)
                    break;
            }
        return found;
    }
};

RunFile ReadRun(const std::filesystem::path &path)
{
    RunFile run;
    run.name = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        const size_t crc_at = text.rfind(",\"crc\":\"");
        EXPECT_NE(crc_at, std::string::npos) << run.name << ": " << text;
        if (crc_at == std::string::npos)
            continue;
        char expected[16];
        snprintf(
            expected, sizeof expected, "%08lx",
            crc32(0L, reinterpret_cast<const Bytef *>(text.data()), static_cast<uInt>(crc_at)));
        EXPECT_EQ(text.substr(crc_at + 8, 8), expected) << run.name << " line " << run.lines.size();
        json line = json::parse(text);
        EXPECT_EQ(line["seq"], run.lines.size()) << run.name;
        run.lines.push_back(line);
    }
    return run;
}

class RecordsFlow : public ::testing::Test
{
  protected:
    ProgramResult Run(const std::string &script, const char *speed = "10",
                      const std::vector<std::string> &options = {})
    {
        std::vector<std::string> arguments = {
            "--headless", "--speed",  speed,
            "--root",     "root",     "--shots",
            "shots",      "--script", std::string(FCT_E2E_DIR) + "/" + script};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ProgramResult result = simtest::RunSimulatorProgram(arguments, dir_.path(), 600.0);
        EXPECT_EQ(result.status, 0) << result.err << result.out.substr(0, 4000);
        return result;
    }

    // Every run file on the card, by name.
    std::vector<RunFile> CardRuns() const
    {
        std::vector<RunFile> runs;
        const std::filesystem::path records = dir_.path() + "/root/sim/media/sdcard/fct-records";
        if (!std::filesystem::exists(records))
            return runs;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(records))
            if (entry.is_regular_file())
                runs.push_back(ReadRun(entry.path()));
        return runs;
    }

    // The one run of `serial` at `stage`.
    RunFile UnitRun(const std::string &serial, const std::string &stage) const
    {
        RunFile found;
        int count = 0;
        for (const RunFile &run : CardRuns())
            if (!run.lines.empty() && run.lines[0].value("unit", "") == serial &&
                run.lines[0].value("stage", "") == stage) {
                found = run;
                count++;
            }
        EXPECT_EQ(count, 1) << serial << " at " << stage;
        return found;
    }

    ScreenText Screen(const std::string &shot) const
    {
        return ScreenText(dir_.path() + "/shots/" + shot + ".png", dir_.path() + "/root");
    }

    static void ExpectWellFormed(const RunFile &run, const std::string &serial,
                                 const std::string &reason)
    {
        ASSERT_GE(run.lines.size(), 2u) << run.name;
        const json &start = run.lines.front();
        EXPECT_EQ(start["type"], "run_start");
        EXPECT_EQ(start["schema"], 1);
        EXPECT_EQ(start["serial"], serial);
        EXPECT_EQ(start["anonymous"], false);
        EXPECT_EQ(start["limits"]["sha256"].get<std::string>().size(), 64u);
        EXPECT_NE(run.name.find(serial + "_"), std::string::npos);
        EXPECT_NE(run.name.find(start["run"].get<std::string>()), std::string::npos);
        const json &end = run.lines.back();
        EXPECT_EQ(end["type"], "run_end");
        EXPECT_EQ(end["reason"], reason);
        EXPECT_EQ(end["lines"], run.lines.size());
        for (const json &line : run.lines)
            EXPECT_EQ(line["run"], start["run"]);
    }

    TempDir dir_;
};

std::string Format(const char *format, double value, const char *name = nullptr,
                   const char *mark = nullptr)
{
    char text[128];
    if (name != nullptr)
        snprintf(text, sizeof text, format, mark, name, value);
    else
        snprintf(text, sizeof text, format, value);
    return text;
}

TEST_F(RecordsFlow, MainBoardRunHoldsEveryCheckWithTheValuesShown)
{
    Run("records_mainboard.scn");
    const RunFile run = UnitRun("K750-MB-0001", "mainboard");
    ExpectWellFormed(run, "K750-MB-0001", "stage-left");
    EXPECT_EQ(run.lines.back()["outcome"], "pass");

    // The voltage check alone: each point's line as the screen shows it.
    const json voltage = run.Step("mb.voltage", true);
    ASSERT_EQ(voltage["measurements"].size(), 13u);
    const ScreenText voltage_screen = Screen("records-voltage");
    for (unsigned k = 0; k < 13; k++) {
        const json &m = voltage["measurements"][k];
        const std::string name = m["name"];
        const bool pass = m["outcome"] == "pass";
        const char *format = name.size() == 5 ? " %s  %s:  %7.5fV  " : " %s  %s:   %7.5fV  ";
        EXPECT_EQ(voltage_screen.Check(
                      Format(format, m["value"].get<double>(), name.c_str(), pass ? "OK" : "F."),
                      25, 35 + 20 * k, pass ? kWhite : kOrange),
                  "")
            << name;
        EXPECT_EQ(m["unit"], "V");
        EXPECT_FALSE(m["low_inclusive"].get<bool>());
        EXPECT_LT(m["low"].get<double>(), m["high"].get<double>());
    }
    EXPECT_EQ(voltage["measurements"][0]["low"], 1.0190907);
    EXPECT_EQ(run.lines[0]["limits"]["name"], "k750-fct-standard");

    const json adc = run.Step("mb.adc", true);
    EXPECT_EQ(adc["outcome"], "pass");
    EXPECT_EQ(Screen("records-adc").Check(adc["text"], 60, 220, kWhite), "");
    EXPECT_EQ(Format(" OK! result = %f", adc["measurements"][0]["value"].get<double>()),
              adc["text"]);

    // Auto: the summary's lines from the flags, the battery's and the
    // RTC's texts as recorded.
    const ScreenText summary = Screen("records-auto");
    const json flags = run.Step("mb.auto")["measurements"];
    const char *const lines[] = {"Voltage Check OK!", "Arm Eeprom Check OK!", "Usb Check OK!"};
    for (unsigned k = 0; k < 3; k++) {
        EXPECT_EQ(flags[k]["value"], 1);
        EXPECT_EQ(summary.Check(lines[k], 25, 35 + 20 * k, kWhite), "") << k;
    }
    EXPECT_EQ(summary.Check(run.Step("mb.battery")["text"], 25, 35 + 20 * 4, kWhite), "");
    EXPECT_EQ(summary.Check(run.Step("mb.rtc")["text"], 25, 35 + 20 * 5, kWhite), "");
    for (const char *id : {"mb.eeprom", "mb.usb", "mb.ddr", "mb.sdcard", "mb.speaker", "mb.light"})
        EXPECT_FALSE(run.Step(id).is_null()) << id;
    EXPECT_EQ(run.Step("mb.eeprom")["measurements"][0]["value"], 13);

    // The unit and its verdict in the status bar's free part.
    EXPECT_EQ(Screen("records-verdict").Check("K750-MB-0001", 44, 7, kWhite), "");
}

// The station's limits file with TP97's low limit moved above the
// board's supply: the point that passes with the shipped file fails, on
// the screen and in the record, which names the file it used.
TEST_F(RecordsFlow, AMovedVoltageLimitChangesTheVerdict)
{
    std::ifstream shipped(FCT_LIMITS_FILE);
    json limits = json::parse(shipped);
    limits["name"] = "tp97-moved";
    limits["limits"]["mb.voltage"]["TP97"]["low"] = 1.2;
    std::filesystem::create_directories(dir_.path() + "/root/app/fct");
    std::ofstream(dir_.path() + "/root/app/fct/limits.json") << limits.dump(2);

    Run("records_limits.scn");
    const RunFile run = UnitRun("K750-LIM-0003", "mainboard");
    ExpectWellFormed(run, "K750-LIM-0003", "stage-left");
    EXPECT_EQ(run.lines[0]["limits"]["name"], "tp97-moved");
    const json tp97 = run.Step("mb.voltage")["measurements"][0];
    EXPECT_EQ(tp97["name"], "TP97");
    EXPECT_EQ(tp97["low"], 1.2);
    EXPECT_EQ(tp97["outcome"], "fail");
    EXPECT_EQ(run.Step("mb.voltage")["outcome"], "fail");
    EXPECT_EQ(run.lines.back()["outcome"], "fail");
    EXPECT_EQ(run.lines.back()["failed"], json::array({"mb.voltage"}));
    EXPECT_EQ(Screen("records-limits-voltage")
                  .Check(Format(" %s  %s:   %7.5fV  ", tp97["value"].get<double>(), "TP97", "F."),
                         25, 35, kOrange),
              "");
    // The next point, under the shipped window, still passes.
    EXPECT_EQ(run.Step("mb.voltage")["measurements"][1]["outcome"], "pass");
}

// The card pulled mid-run and put back: every step once, in order, on
// the card; nothing left in the instrument's storage.
TEST_F(RecordsFlow, CardPulledMidRunLosesAndDoublesNoLine)
{
    Run("records_card.scn");
    const RunFile run = UnitRun("K750-CARD-0004", "mainboard");
    ExpectWellFormed(run, "K750-CARD-0004", "stage-left");
    std::vector<std::string> order;
    for (const json &line : run.lines)
        order.push_back(line["type"] == "step" ? line["step"].get<std::string>()
                                               : line["type"].get<std::string>());
    EXPECT_EQ(order, (std::vector<std::string>{"run_start", "mb.eeprom", "mb.ddr", "mb.usb",
                                               "mb.eeprom", "run_end"}));
    EXPECT_EQ(Screen("records-card-away").Check("NO CARD:KEPT", 44 + 8 * 15, 7, kOrange), "");
    const std::filesystem::path pending = dir_.path() + "/root/app/fct/records-pending";
    size_t left = 0;
    if (std::filesystem::exists(pending))
        for (const auto &entry : std::filesystem::recursive_directory_iterator(pending))
            left += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(left, 0u);
}

// The keypad names the unit; once it closes, the main menu is as it was
// below the status bar.
TEST_F(RecordsFlow, KeypadNamesTheUnitAndLeavesTheScreenAsItWas)
{
    Run("records_keypad.scn");
    EXPECT_EQ(Screen("records-keypad").Check("K7", 44, 7, kWhite), "");
    std::string error;
    const auto shot = simscreen::ReadPng(dir_.path() + "/shots/records-keypad.png", error);
    const auto menu =
        simscreen::ReadPng(std::string(FCT_E2E_DIR) + "/references/screen-main-menu.png", error);
    ASSERT_TRUE(shot && menu) << error;
    const size_t status_bar = 30 * 800;
    EXPECT_TRUE(std::equal(shot->rgb.begin() + status_bar, shot->rgb.end(),
                           menu->rgb.begin() + status_bar));
}

// The VDD tuning: the codes written, what the driver read back of the
// stored record, both as the adjust window and the EEPROM view show them.
TEST_F(RecordsFlow, OpticalRunHoldsATuningWithItsReadBack)
{
    Run("records_optical.scn");
    const RunFile run = UnitRun("K750-OPT-0002", "optical");
    ExpectWellFormed(run, "K750-OPT-0002", "stage-left");
    EXPECT_EQ(run.lines.back()["outcome"], "incomplete");

    const json vdd = run.Step("tune.vdd");
    ASSERT_FALSE(vdd.is_null());
    EXPECT_EQ(vdd["outcome"], "pass");
    EXPECT_EQ(vdd["data"]["equal"], true);
    EXPECT_EQ(vdd["data"]["written"], vdd["data"]["read_back"]);
    std::string shown;
    for (unsigned i = 0; i < 4; i++) {
        const json &code = vdd["measurements"][i];
        const json &reading = vdd["measurements"][4 + i];
        EXPECT_EQ(code["name"], "iVddValue[" + std::to_string(i) + "]");
        EXPECT_EQ(code["value"], vdd["data"]["written"][i]);
        char part[64];
        snprintf(part, sizeof part, "%sAd:%5.1fV reg:0x%04x", i == 0 ? "" : "  ",
                 reading["value"].get<double>(), code["value"].get<unsigned>());
        shown += part;
    }
    // The area shows 48 characters a line.
    EXPECT_EQ(Screen("records-tuned").Check(shown.substr(0, 48), 10, 145, kWhite), "");
    const ScreenText view = Screen("records-eeprom-view");
    for (unsigned i = 0; i < 4; i++) {
        char line[64];
        snprintf(line, sizeof line, "pOpmTunning->iVdd%u =%04x", i,
                 vdd["data"]["read_back"][i].get<unsigned>());
        EXPECT_EQ(view.Check(line, 20, 40 + 20 * (2 + i), kOrange), "") << line;
    }
}

} // namespace
} // namespace e2etest
