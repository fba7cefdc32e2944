/*
 * Makes up the record files of one unit at a time, with plausible measurements, some faults,
 * retests and runs that stop halfway. GenerateUnit sets up a UnitGenerator, whose Units method
 * decides which stages the unit goes through; Stage then writes one run through a RunWriter, with
 * lines from the step builders. A unit's random choices all come from one generator seeded from
 * the seed and the index. Each draw shifts those after it, so adding, removing or reordering draws
 * changes the records that follow. Times come from a clock that the runs and steps move forward.
 */
#include "report/tools/synthetic_records.h"

#include <cmath>
#include <forward_list>
#include <ctime>

namespace fctreport
{

// Two 64-bit draws, each padded to 16 hex digits, give 32 characters; the 33rd byte is for the
// terminating null.
std::string RandomRunId(std::mt19937_64 &random)
{
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return text;
}

// Formats UTC, never local time: 1740787200 and 5 give 2025-03-01T00:00:00.005Z. The milliseconds
// must lie between 0 and 999 to keep the fixed width. tm counts years from 1900 and months from 0,
// hence the two additions.
std::string RecordTime(std::int64_t epoch_seconds, int milliseconds)
{
    std::time_t seconds = static_cast<std::time_t>(epoch_seconds);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, milliseconds);
    return text;
}

namespace
{

// 2025-03-01T00:00:00Z, the first day of a synthetic period.
constexpr std::int64_t kPeriodStart = 1740787200;

struct Limits {
    std::string version;
    std::string sha256;
};

// The limits file changes a third of the way through the period.
Limits LimitsAt(double fraction)
{
    // Strictly below a third: of 900 units, 0 to 299 get version 1.0 and unit 300 is the first
    // with 1.1.
    if (fraction < 1.0 / 3)
        return {"1.0", std::string(64, 'a')};
    return {"1.1", std::string(64, 'b')};
}

// In the table below, both limits lie at least six sigma from the value (TP107: 0.12 V away with a
// sigma of 0.02 V). A supply therefore practically never fails by chance, only when a fault moves
// it.
struct Nominal {
    const char *name;
    double value;
    double sigma;
    double low;
    double high;
};

// The main board's supplies: nominal, spread, and the check's window.
const Nominal kSupplies[] = {
    {"TP97", 3.30, 0.02, 3.10, 3.50},   {"TP103", 1.80, 0.012, 1.70, 1.90},
    {"TP109", 1.20, 0.008, 1.14, 1.26}, {"TP105", 5.00, 0.04, 4.75, 5.25},
    {"TP107", 2.50, 0.02, 2.38, 2.62},  {"TP113", 3.30, 0.025, 3.10, 3.50},
    {"TP100", 1.50, 0.01, 1.42, 1.58},  {"TP99", 12.0, 0.09, 11.4, 12.6},
    {"TP57", 3.30, 0.02, 3.10, 3.50},   {"TP24", 1.00, 0.008, 0.95, 1.05},
    {"TP114", 2.80, 0.02, 2.66, 2.94},  {"TP36", 3.30, 0.02, 3.10, 3.50},
    {"TP68", 1.80, 0.015, 1.70, 1.90},
};

// Serves a single unit and a single call of Units, which moves the collected files out. It keeps a
// reference to the options, so they must outlive it.
class UnitGenerator
{
  public:
    // The seed is multiplied so that neighbouring seeds do not share units; a plain sum would make
    // seed 1, unit 0 equal to seed 0, unit 1. At least 1 is taken as the divisor, so zero units do
    // not divide by zero. The fraction picks a whole day: halfway through 90 days is day 45, with
    // a start between 06:00 and 20:00.
    UnitGenerator(const SyntheticOptions &options, std::int64_t index)
        : options_(options), index_(index),
          random_(options.seed * 0x9e3779b97f4a7c15ull + static_cast<std::uint64_t>(index)),
          fraction_(static_cast<double>(index) /
                    static_cast<double>(std::max<std::int64_t>(options.units, 1)))
    {
        char serial[32];
        std::snprintf(serial, sizeof serial, "K750-%07lld", static_cast<long long>(index));
        serial_ = serial;
        // Spread over the period's days, each unit's day from 06:00 on.
        clock_ = kPeriodStart + static_cast<std::int64_t>(fraction_ * options.days) * 86400 +
                 6 * 3600 + static_cast<std::int64_t>(Uniform(0, 14 * 3600));
    }

    std::vector<SyntheticFile> Units()
    {
        bool board_fault = Chance(0.04);
        bool board_passed = Stage("mainboard", board_fault, false);
        // A retest runs without the fault. A board that fails and is not retested, or fails again,
        // never gets to the optical stage.
        if (!board_passed && Chance(0.85)) // repaired and retested
            board_passed = Stage("mainboard", false, false);
        if (board_passed && Chance(0.97)) {
            bool optical_fault = Chance(0.05);
            // A run that was cut off and not resumed also counts as not passed, so it can lead to
            // a second optical run just as a failure does.
            if (!Stage("optical", optical_fault, Chance(0.005)) && Chance(0.8))
                Stage("optical", false, false);
        }
        return std::move(files_);
    }

  private:
    double Uniform(double from, double to)
    {
        return std::uniform_real_distribution<double>(from, to)(random_);
    }
    bool Chance(double p) { return Uniform(0, 1) < p; }
    double Normal(double mean, double sigma)
    {
        // A new distribution for each call carries no leftover value over to the next, so the
        // state of random_ alone decides what follows.
        return std::normal_distribution<double>(mean, sigma)(random_);
    }
    // A text the unit's record lines view, kept while they are written.
    std::string_view Keep(std::string text) { return texts_.emplace_front(std::move(text)); }

    // Moves the clock first and then formats it. The milliseconds are random and not part of the
    // clock, so two times are sure to be in order only if the second call advances by at least one
    // second.
    std::string Now(int advance_seconds)
    {
        clock_ += advance_seconds;
        return RecordTime(clock_, static_cast<int>(Uniform(0, 999)));
    }

    // The value is rounded to four decimals before it is judged, so that the outcome agrees with
    // the number in the record: 0.29999 becomes 0.3 and fails an upper limit of 0.3.
    static Measurement Window(const char *name, double value, double low, double high,
                              const char *unit)
    {
        Measurement m;
        m.name = name;
        m.value = std::round(value * 1e4) / 1e4;
        m.unit = unit;
        m.low = low;
        m.high = high;
        m.outcome = *m.value > low && *m.value < high ? "pass" : "fail";
        return m;
    }

    // Has no limits, and its outcome "info" never fails the step it belongs to.
    static Measurement Info(const char *name, double value, const char *unit)
    {
        Measurement m;
        m.name = name;
        m.value = value;
        m.unit = unit;
        m.outcome = "info";
        return m;
    }

    // Each step starts one second after the time before it and ends after the given seconds, so
    // steps do not overlap. The outcome is read from the measurements before they are moved into
    // the kept list. The id is not kept, so it has to be a literal or otherwise outlive the line.
    RecordLine MakeStep(const char *id, std::vector<Measurement> measurements, int seconds)
    {
        RecordLine line;
        line.step = id;
        line.started = Keep(Now(1));
        line.t = Keep(Now(seconds));
        line.duration_ms = seconds * 1000;
        bool failed = false;
        for (const Measurement &m : measurements)
            failed = failed || m.outcome == "fail";
        line.outcome = failed ? "fail" : "pass";
        line.measurements = measurement_lists_.emplace_front(std::move(measurements));
        return line;
    }

    std::vector<RecordLine> MainBoardSteps(bool fault)
    {
        // Cutting off the decimals gives 0 to 12, one of the 13 supplies; -1 matches none of them.
        int bad_supply = fault ? static_cast<int>(Uniform(0, 13)) : -1;
        std::vector<Measurement> supplies;
        for (int i = 0; i < 13; ++i) {
            const Nominal &n = kSupplies[i];
            double value = Normal(n.value, n.sigma);
            // The faulty supply lands 0.01 to 0.2 V outside its window, seven times in ten below
            // it: for TP97 between 2.90 and 3.09 V, otherwise between 3.51 and 3.70 V.
            if (i == bad_supply)
                value = Chance(0.7) ? n.low - Uniform(0.01, 0.2) : n.high + Uniform(0.01, 0.2);
            supplies.push_back(Window(n.name, value, n.low, n.high, "V"));
        }
        std::vector<RecordLine> steps;
        steps.push_back(MakeStep("mb.voltage", std::move(supplies), 8));
        // When the first supply, TP97, is the faulty one, the ADC reading fails with it: 0.31
        // against a limit of 0.3.
        bool adc_fault = fault && bad_supply == 0;
        steps.push_back(
            MakeStep("mb.adc",
                     {Window("adc", adc_fault ? 0.31 : Normal(0.25, 0.008), 0.2, 0.3, "V"),
                      Info("adc_mean", std::round(Normal(2048, 20)), "count")},
                     2));
        steps.push_back(MakeStep("mb.eeprom", {Window("flag_read", 13, 12.5, 13.5, "count")}, 3));
        steps.push_back(MakeStep("mb.usb", {Window("hosts", 1, 0.5, 1.5, "count")}, 2));
        steps.push_back(MakeStep("mb.ddr", {Info("status", 0, "code")}, 4));
        RecordLine battery =
            MakeStep("mb.battery", {Info("level", std::round(Uniform(40, 100)), "%")}, 1);
        // Set by hand, because MakeStep gives "pass" to a step in which nothing failed.
        battery.outcome = "info";
        steps.push_back(std::move(battery));
        RecordLine rtc = MakeStep("mb.rtc", {}, 1);
        rtc.text = "RTC Check OK!";
        steps.push_back(std::move(rtc));
        steps.push_back(MakeStep("mb.sdcard", {}, 2));
        // Drawn whether or not the board has a fault, so a retest can fail as well. The counts and
        // the data text must tell the same story: 19 seen and F3 missing, or 20 and none.
        bool keys_fault = Chance(0.01);
        RecordLine keys = MakeStep("mb.keys",
                                   {Info("seen", keys_fault ? 19 : 20, "count"),
                                    Window("missing", keys_fault ? 1 : 0, -0.5, 0.5, "count")},
                                   20);
        keys.data = keys_fault ? R"({"seen":[],"missing":["F3"]})" : R"({"seen":[],"missing":[]})";
        steps.push_back(std::move(keys));
        return steps;
    }

    std::vector<RecordLine> OpticalSteps(bool fault)
    {
        std::vector<RecordLine> steps;
        // Picks what fails: 0 puts ch3 at 0.05 V, under its 0.9 V; 1 draws the slope around 2.5,
        // over its limit of 2.2; 2 gives both paths a loss of 4.1 dB, over the limit of 3.
        int bad = fault ? static_cast<int>(Uniform(0, 3)) : -1;
        steps.push_back(MakeStep("opm.voltage",
                                 {Window("VDD", Normal(5.0, 0.03), 4.8, 5.2, "V"),
                                  Window("VAPD", Normal(60, 0.5), 55, 65, "V")},
                                 3));
        std::vector<Measurement> chain;
        const char *channels[] = {"ch1", "ch2", "ch3", "ch4"};
        for (int i = 0; i < 4; ++i)
            chain.push_back(
                Window(channels[i], bad == 0 && i == 2 ? 0.05 : Normal(1.2, 0.05), 0.9, 1.5, "V"));
        steps.push_back(MakeStep("opm.signal_chain", std::move(chain), 4));
        steps.push_back(MakeStep("opm.eeprom", {}, 2));
        steps.push_back(MakeStep("opm.temperature",
                                 {Window("temperature", Normal(25, 1.5), 0, 50, "degC")}, 1));
        for (const char *tune : {"tune.vdd", "tune.apd", "tune.att0", "tune.att1"}) {
            int code = static_cast<int>(Normal(2000, 150));
            steps.push_back(MakeStep(tune,
                                     {Info("code[0]", code, "code"),
                                      Window("target", Normal(1.0, 0.01), 0.95, 1.05, "V")},
                                     30));
            // The text is put together here and the line only views it, so it needs Keep; the
            // literals used as data elsewhere do not.
            steps.back().data = Keep("{\"written\":[" + std::to_string(code) + "],\"read_back\":[" +
                                     std::to_string(code) + "],\"equal\":true}");
        }
        double slope = bad == 1 ? Normal(2.5, 0.1) : Normal(1.6, 0.05);
        double intercept = Normal(900, 20);
        std::string samples;
        // Ten points from 0 to 54 degrees along the line, with a little noise: a slope of 1.6 and
        // an intercept of 900 give about 948 at 30 degrees.
        for (int i = 0; i < 10; ++i) {
            double temperature = i * 6.0;
            samples += (i ? "," : "") + std::string("{\"temperature\":") +
                       std::to_string(temperature) + ",\"apd_code\":" +
                       std::to_string(std::round(intercept + slope * temperature + Normal(0, 2))) +
                       "}";
        }
        steps.push_back(MakeStep(
            "apd.calibration",
            {Window("slope", slope, 1.2, 2.2, "code/degC"), Info("samples", 10, "count")}, 600));
        // The fit holds the slope and intercept the samples were drawn from; nothing is fitted to
        // the noisy points.
        steps.back().data =
            Keep("{\"samples\":[" + samples + "],\"fit\":{\"slope\":" + std::to_string(slope) +
                 ",\"intercept\":" + std::to_string(intercept) + ",\"used\":10}}");
        for (const char *path : {"path.1310", "path.1550"})
            steps.push_back(MakeStep(
                path, {Window("loss", bad == 2 ? 4.1 : Normal(1.5, 0.2), 0, 3, "dB")}, 15));
        steps.push_back(
            MakeStep("fiber.deviation", {Window("offset", Normal(0, 0.3), -1.5, 1.5, "m")}, 20));
        return steps;
    }

    // One run at a stage; true when it passed.
    bool Stage(const char *stage, bool fault, bool cut_off)
    {
        // Leaves 1 to 30 minutes before each run, so a retest starts after the run it repeats.
        clock_ += static_cast<std::int64_t>(Uniform(60, 1800));
        RunWriter run(RandomRunId(random_));
        RunHeader header;
        header.unit = serial_;
        header.serial = serial_;
        header.stage = stage;
        char station[32];
        // Cutting off the decimals and adding 1 gives stations 1 up to the number in the options.
        std::snprintf(station, sizeof station, "st-%02d",
                      1 + static_cast<int>(Uniform(0, options_.stations)));
        header.station = station;
        header.software_name = "fctbench";
        header.software_version = fraction_ < 0.5 ? "1.4.0" : "1.5.0";
        header.software_build = fraction_ < 0.5 ? "b1400" : "b1500";
        Limits limits = LimitsAt(fraction_);
        header.limits_name = "k750-standard";
        header.limits_version = limits.version;
        header.limits_sha256 = limits.sha256;
        // Seven operators take turns by unit: index 8 gives op2. A retest keeps the operator,
        // because the index stays the same.
        std::string operator_name = "op" + std::to_string(1 + index_ % 7);
        header.operator_name = operator_name;
        std::string started = Now(0);
        run.Start(header, started);
        std::vector<RecordLine> steps =
            std::string(stage) == "mainboard" ? MainBoardSteps(fault) : OpticalSteps(fault);
        // A cut falls after at least one step and before the last, so a cut-off run has both a
        // written step and a lost one.
        std::size_t cut_at =
            cut_off ? static_cast<std::size_t>(Uniform(1, steps.size())) : steps.size();
        std::vector<std::string> failed;
        for (std::size_t i = 0; i < cut_at; ++i) {
            if (steps[i].outcome == "fail")
                failed.emplace_back(steps[i].step);
            run.Step(steps[i]);
        }
        // A failure before the cut counts for more than the cut itself. If the run is not resumed,
        // this outcome is not written; it only decides what Stage returns.
        std::string outcome = failed.empty() ? (cut_off ? "incomplete" : "pass") : "fail";
        if (cut_off) {
            // Half of the cut-off runs are resumed after the power comes back.
            if (Chance(0.5)) {
                // next_seq is the number the next line will get, so one less is the last line
                // written before the cut.
                run.Resumed(run.next_seq() - 1, Now(120));
                for (std::size_t i = cut_at; i < steps.size(); ++i) {
                    if (steps[i].outcome == "fail")
                        failed.emplace_back(steps[i].step);
                    run.Step(steps[i]);
                }
                // Judged again over both halves, since the failed list still holds the steps from
                // before the cut.
                outcome = failed.empty() ? "pass" : "fail";
                run.End(outcome, failed, "next-unit", Now(5));
            }
        } else {
            run.End(outcome, failed, "next-unit", Now(5));
        }
        // Numbering starts at 0, so the next number is also the count of lines written. The path
        // is built from the same start time as the run's first line.
        files_.push_back({run.RelativePath(serial_, started), run.text(),
                          static_cast<std::size_t>(run.next_seq())});
        return outcome == "pass";
    }

    const SyntheticOptions &options_;
    std::int64_t index_;
    std::mt19937_64 random_;
    // The unit's place in the period, from 0 to just under 1 for an index below the number of
    // units. It decides the day, the limits and the software version, so these change together
    // along the period.
    double fraction_;
    std::string serial_;
    // Seconds since 1970, only ever moved forward, across all runs of the unit.
    std::int64_t clock_;
    std::vector<SyntheticFile> files_;
    // What the unit's record lines view: lists, whose elements never move.
    std::forward_list<std::string> texts_;
    std::forward_list<std::vector<Measurement>> measurement_lists_;
};

} // namespace

std::vector<SyntheticFile> GenerateUnit(const SyntheticOptions &options, std::int64_t index)
{
    return UnitGenerator(options, index).Units();
}

} // namespace fctreport
