// The station's settings from the command line and the scripts: thermal
// settings and faults by name.
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/station/fault_table.h"
#include "sim/station/station.h"
#include "sim/station/thermal_setting.h"

#include <gtest/gtest.h>

namespace simstation
{
namespace
{

using Points = std::vector<std::pair<double, float>>;

TEST(ThermalSetting, EachFormGivesItsPoints)
{
    // Points are pairs of minutes and degrees. A ramp's end time is the distance divided by the
    // rate: 20 to 55 at 0.5 takes 35 / 0.5 = 70 minutes. The rate is positive for cooling too: 40
    // to 10 at 2 takes 30 / 2 = 15 minutes.
    const struct {
        const char *text;
        Points points;
    } cases[] = {
        {"25", {{0.0, 25.0f}}},
        {"-5.5", {{0.0, -5.5f}}},
        {"ramp:20:55:0.5", {{0.0, 20.0f}, {70.0, 55.0f}}},
        {"ramp:40:10:2", {{0.0, 40.0f}, {15.0, 10.0f}}},
        {"profile:0=25,60=25,120=55", {{0.0, 25.0f}, {60.0, 25.0f}, {120.0, 55.0f}}},
        {"chamber", {{0.0, 0.0f}, {65.0, 0.0f}, {185.0, 60.0f}}},
    };
    for (const auto &c : cases) {
        const auto setting = ParseThermalSetting(c.text);
        ASSERT_TRUE(setting) << c.text;
        EXPECT_EQ(setting->points, c.points) << c.text;
    }
    // Numbers must be plain decimals: inf, nan and 1e3, which the C library's conversions accept,
    // are refused, and so is a trailing unit. In a profile a negative time, a repeated time such
    // as 5=20,5=30 and a trailing comma are errors.
    for (const char *bad :
         {"", "warm", "25C", "inf", "nan", "1e3", "ramp:20:55", "ramp:20:55:-1", "ramp:a:b:c",
          "profile:", "profile:5=20,5=30", "profile:-1=20", "profile:1=20,", "profile:1:20"})
        EXPECT_FALSE(ParseThermalSetting(bad)) << bad;
}

TEST(ThermalSetting, GoesOnFromWhereItIsLater)
{
    const ThermalSetting ramp = *ParseThermalSetting("ramp:20:50:0.5"); // 60 minutes
    // After 15 minutes at 0.5 the ramp has climbed 7.5 degrees, so the rest starts at 27.5 and has
    // 60 - 15 = 45 minutes to go. At the end or later, a single point holds the final 50 degrees.
    const struct {
        double minutes;
        Points points;
    } cases[] = {
        {0.0, {{0.0, 20.0f}, {60.0, 50.0f}}},
        {15.0, {{0.0, 27.5f}, {45.0, 50.0f}}},
        {60.0, {{0.0, 50.0f}}},
        {600.0, {{0.0, 50.0f}}},
    };
    for (const auto &c : cases) {
        const ThermalSetting later = ThermalSettingAfter(ramp, c.minutes);
        EXPECT_EQ(later.points, c.points) << c.minutes;
        // The text form must lead back to exactly the same points, so a setting can be handed on
        // as text without loss.
        const auto again = ParseThermalSetting(ThermalSettingText(later));
        ASSERT_TRUE(again) << ThermalSettingText(later);
        EXPECT_EQ(again->points, later.points);
    }
}

TEST(ThermalSetting, TheModuleFollowsIt)
{
    simplat::ScopedInstrument instrument(600.0); // a minute in 0.1 s
    simoptical::ThermalModel thermal;
    ApplyThermalSetting(thermal, *ParseThermalSetting("31.5"));
    EXPECT_FLOAT_EQ(thermal.celsius(), 31.5f);
    // Read before the ramp is set, while the clock below is read after the temperature. The
    // minutes between the two are therefore at least as long as the ramp had run, which makes 20 +
    // 30 * minutes an upper bound however slow the host is.
    const uint64_t set_us = plat_monotonic_us();
    ApplyThermalSetting(thermal, *ParseThermalSetting("ramp:20:50:30"));
    const float start = thermal.celsius();
    const double minutes = (plat_monotonic_us() - set_us) / 60e6;
    EXPECT_GE(start, 20.0f);
    EXPECT_LE(start, 20.0 + 30.0 * minutes + 0.01) << "30 degrees a minute from 20";
    // The ramp needs (50 - 20) / 30 = 1 minute, so three minutes end well past it, at a cost of
    // about 0.3 s of real time.
    plat_sleep_us(3 * 60 * 1000000ull);
    EXPECT_FLOAT_EQ(thermal.celsius(), 50.0f) << "held at the end of the ramp";
}

class StationFaults : public ::testing::Test
{
  protected:
    // Built before each test's body and destroyed after it, so it outlives the Station the body
    // creates.
    simplat::ScopedInstrument instrument_{50.0};
};

TEST_F(StationFaults, EveryFaultSwitchesOnAndOff)
{
    Station station;
    // The loop goes over the program's own fault table, so a new entry is covered without a change
    // here, provided that it takes no number or accepts 14.
    for (const FaultName &fault : Faults()) {
        // A number each numbered fault takes: a supply, a page, a receiver stage.
        const unsigned number = std::string(fault.name) == "receiver-channel-dead" ? 6303 : 14;
        const std::string name =
            std::string(fault.name) + (fault.takes != nullptr ? "=" + std::to_string(number) : "");
        std::string error;
        EXPECT_TRUE(SwitchFault(station, name, true, error)) << name << ": " << error;
        EXPECT_TRUE(SwitchFault(station, name, false, error)) << name << ": " << error;
    }
}

TEST_F(StationFaults, FaultsReachTheirModels)
{
    Station station;
    std::string error;
    float volts = 0.0f;
    ASSERT_TRUE(station.supplies().read(14, volts));
    // The drop is measured against this reading, so the test does not depend on the supply's
    // nominal voltage.
    const float healthy = volts;
    ASSERT_TRUE(SwitchFault(station, "supply-low=14", true, error)) << error;
    station.supplies().read(14, volts);
    EXPECT_FLOAT_EQ(volts, healthy - 0.25f);
    ASSERT_TRUE(SwitchFault(station, "supply-low=14", false, error));
    station.supplies().read(14, volts);
    // Compared exactly: switching the fault off must bring back the original value, without even a
    // rounding error left over.
    EXPECT_EQ(volts, healthy);
    // Channel 3 lies below the range that the message must state.
    EXPECT_FALSE(SwitchFault(station, "supply-low=3", true, error));
    EXPECT_NE(error.find("fixture channel 12 to 35"), std::string::npos) << error;

    // Most faults from here on are left switched on; the checks that follow each look at a
    // different part of the station.
    ASSERT_TRUE(SwitchFault(station, "sd-card-removed", true, error));
    EXPECT_EQ(station.sd_card().state(), simboard::RemovableMedium::State::Absent);
    ASSERT_TRUE(SwitchFault(station, "usb-stick-removed", true, error));
    EXPECT_EQ(station.usb().sticks(), 0u);
    ASSERT_TRUE(SwitchFault(station, "sensor-absent", true, error));
    EXPECT_EQ(station.module_bus().sensor.present, 0);
    ASSERT_TRUE(SwitchFault(station, "dirty-connector", true, error));
    EXPECT_EQ(station.optics().params().connector_loss_db, 4.0f);
    ASSERT_TRUE(SwitchFault(station, "receiver-channel-dead=6301", true, error));
    EXPECT_EQ(station.optics().params().dead_channels, std::vector<int>{6301});
    // 6301 is accepted and 6302 is not, so a number must name an existing stage and not just fall
    // between valid ones.
    EXPECT_FALSE(SwitchFault(station, "receiver-channel-dead=6302", true, error));
    ASSERT_TRUE(SwitchFault(station, "dac-stuck-apd", true, error));
    EXPECT_EQ(station.optics().params().stuck_dacs.count(simoptical::kApdDac), 1u);
    ASSERT_TRUE(SwitchFault(station, "dac-stuck-apd", false, error));
    // Switching off must remove the entry from the set, not just stop its effect.
    EXPECT_TRUE(station.optics().params().stuck_dacs.empty());
    ASSERT_TRUE(SwitchFault(station, "module-eeprom-stuck-page=9", true, error));
    // One bit for each page, eight to a byte: page 9 is byte 9 / 8 = 1 and bit 9 % 8 = 1, which is
    // the mask 0x02.
    EXPECT_NE(station.module_bus().eeprom.stuck[1] & 0x02, 0);
    EXPECT_FALSE(SwitchFault(station, "module-eeprom-stuck-page=512", true, error));
    EXPECT_FALSE(SwitchFault(station, "gremlins", true, error));
    // The full match also shows that a new error replaces the old text, since the refusal of
    // supply-low=3 had already filled the string.
    EXPECT_EQ(error, "no fault \"gremlins\"");
}

} // namespace
} // namespace simstation
