// The records on the simulated storage: a power cut at every write and
// fsync of a record (the seam counts them and keeps only what was synced,
// the last change possibly torn), and a card that goes and comes back.
// Each cut runs the station's records in a child process, which the cut
// ends as a power cut ends the instrument; the test then switches the
// records on again, as the next power-on does, and checks the rules:
// every line before the cut reads back with a good CRC, every step whose
// recording had returned is kept once, the unit's cut-off run is resumed
// when it is scanned again and closed as cut off when another unit comes.
#include "app/records/record_file.h"
#include "app/records/record_store.h"
#include "app/records/unit_records.h"
#include "platform/sim/sim_platform.h"
#include "sim/board/removable_medium.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using simboard::RemovableMedium;

constexpr int kScannedB = 100;
constexpr int kCompleted = 200;

RecordedStep Step(const std::string &id, bool passed = true)
{
    RecordedStep step;
    step.id = id;
    step.started_us = RecordNowUs();
    step.outcome = passed ? StepOutcome::Pass : StepOutcome::Fail;
    step.measurements = {InfoReading("value", 1.5, "V")};
    return step;
}

class RecordStorage : public ::testing::Test
{
  protected:
    void SetUp() override { Fresh(); }

    // An empty card and instrument storage.
    void Fresh()
    {
        card_.reset();
        for (const char *folder : {"/app", "/mnt", "/sim"})
            fs::remove_all(instrument_.root() + folder);
        fs::create_directories(instrument_.root() + "/app/fct");
        card_ = std::make_unique<RemovableMedium>("/mnt/sdcard", "sdcard",
                                                  RemovableMedium::State::Present);
    }

    // A unit's run through a card that goes and comes back, then the next
    // unit; `ack` hears of each step whose recording has returned.
    void Work(const std::function<void(int)> &ack)
    {
        ResetUnitRecords();
        RecordUnitScanned("UNIT-A");
        for (int i = 0; i < 3; i++) {
            RecordStep(Step("mb.s" + std::to_string(i)));
            ack(i);
        }
        card_->set(RemovableMedium::State::Absent);
        for (int i = 3; i < 5; i++) {
            RecordStep(Step("mb.s" + std::to_string(i)));
            ack(i);
        }
        card_->set(RemovableMedium::State::Present);
        RecordHousekeeping();
        RecordStep(Step("mb.s5"));
        ack(5);
        RecordUnitScanned("UNIT-B");
        ack(kScannedB);
        RecordStep(Step("opm.s6"));
        ack(6);
        ack(kCompleted);
    }

    // Runs Work in a child whose storage loses its power at operation
    // `cut` (0: never); the steps it finished, and whether it was cut.
    std::set<int> RunChild(uint64_t cut, uint32_t seed, bool &was_cut,
                           uint64_t *operations = nullptr)
    {
        int pipe_fds[2];
        EXPECT_EQ(pipe(pipe_fds), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(pipe_fds[0]);
            const uint64_t before = simplat::storage_operations();
            if (cut != 0)
                simplat::arm_storage_cut(cut, seed, [] { _exit(0); });
            Work([&](int step) {
                if (write(pipe_fds[1], &step, sizeof step) != sizeof step)
                    _exit(4);
            });
            const uint64_t count = simplat::storage_operations() - before;
            if (write(pipe_fds[1], &count, sizeof count) != sizeof count)
                _exit(4);
            _exit(3);
        }
        close(pipe_fds[1]);
        std::set<int> acked;
        int value = 0;
        while (read(pipe_fds[0], &value, sizeof value) == sizeof value) {
            acked.insert(value);
            if (value == kCompleted) {
                uint64_t count = 0;
                EXPECT_EQ(read(pipe_fds[0], &count, sizeof count),
                          static_cast<ssize_t>(sizeof count));
                if (operations != nullptr)
                    *operations = count;
            }
        }
        close(pipe_fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        was_cut = WEXITSTATUS(status) == 0;
        EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3) << WEXITSTATUS(status);
        return acked;
    }

    std::vector<fs::path> Files(const std::string &folder) const
    {
        std::vector<fs::path> files;
        const fs::path path = instrument_.root() + folder;
        if (fs::exists(path))
            for (const auto &entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        return files;
    }

    // Every line ended by a line feed checks; only bytes after the last
    // one may be torn.
    void ExpectOnlyTheTailTorn(const std::string &folder, const std::string &what) const
    {
        for (const fs::path &file : Files(folder)) {
            const std::string instrument_path = file.string().substr(instrument_.root().size());
            RecordFileLines lines;
            ASSERT_EQ(ReadRecordFile(instrument_path, lines), 0) << file;
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            const size_t ended = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
            EXPECT_EQ(lines.lines.size(), ended) << what << ": " << file;
        }
    }

    // The card's runs, by unit: their lines, all checked.
    std::map<std::string, std::vector<std::vector<json>>> CardRuns() const
    {
        std::map<std::string, std::vector<std::vector<json>>> runs;
        for (const fs::path &file : Files("/mnt/sdcard/fct-records")) {
            RecordFileLines lines;
            ReadRecordFile(file.string().substr(instrument_.root().size()), lines);
            std::vector<json> parsed;
            for (const std::string &line : lines.lines)
                parsed.push_back(json::parse(line));
            EXPECT_FALSE(lines.damaged) << file;
            if (!parsed.empty())
                runs[parsed[0].value("unit", "?")].push_back(parsed);
            else
                ADD_FAILURE() << "an empty run file " << file;
        }
        return runs;
    }

    static int Count(const std::vector<json> &run, const std::string &type)
    {
        return static_cast<int>(std::count_if(
            run.begin(), run.end(), [&](const json &line) { return line["type"] == type; }));
    }

    simplat::ScopedInstrument instrument_;
    std::unique_ptr<RemovableMedium> card_;
};

TEST_F(RecordStorage, PowerCutAtEveryWriteAndFsyncKeepsTheRules)
{
    bool was_cut = false;
    uint64_t operations = 0;
    RunChild(0, 0, was_cut, &operations);
    ASSERT_FALSE(was_cut);
    ASSERT_GT(operations, 20u);
    const char *seeds_setting = getenv("FCT_RECORD_CUT_SEEDS");
    const uint32_t seeds =
        seeds_setting != nullptr ? static_cast<uint32_t>(atoi(seeds_setting)) : 2;
    unsigned cuts = 0;
    for (uint32_t seed = 1; seed <= seeds; seed++) {
        for (uint64_t cut = 1; cut <= operations; cut++) {
            const std::string what = "cut " + std::to_string(cut) + " seed " + std::to_string(seed);
            Fresh();
            const std::set<int> acked =
                RunChild(cut, seed * 7919 + static_cast<uint32_t>(cut), was_cut);
            ASSERT_TRUE(was_cut) << what;
            cuts++;
            card_->set(RemovableMedium::State::Present);
            ExpectOnlyTheTailTorn("/mnt/sdcard", what);
            ExpectOnlyTheTailTorn("/app/fct", what);

            // The next power-on: the records find the runs the cut left
            // open; the unit current at the cut is scanned again, then
            // another one comes.
            ResetUnitRecords();
            RecordHousekeeping();
            const std::string current = acked.count(kScannedB) != 0 ? "UNIT-B" : "UNIT-A";
            RecordUnitScanned(current);
            // A step of the stage the unit was at when the power went.
            const std::string after = current == "UNIT-B" ? "opm.after" : "mb.after";
            RecordStep(Step(after));
            RecordUnitScanned("UNIT-C");
            RecordProgramEnd();

            EXPECT_TRUE(Files("/app/fct/records-pending").empty()) << what;
            EXPECT_TRUE(Files("/app/fct/records-open").empty()) << what;
            std::multiset<std::string> steps;
            for (const auto &unit : CardRuns()) {
                for (const std::vector<json> &run : unit.second) {
                    EXPECT_EQ(run.front()["type"], "run_start") << what;
                    EXPECT_EQ(run.back()["type"], "run_end") << what << " " << unit.first;
                    EXPECT_EQ(run.back()["lines"], run.size()) << what;
                    for (size_t i = 1; i < run.size(); i++) {
                        if (run[i]["type"] == "run_resumed") {
                            EXPECT_EQ(run[i]["after_seq"], run[i - 1]["seq"]) << what;
                        }
                    }
                    for (const json &line : run) {
                        if (line["type"] == "step")
                            steps.insert(unit.first + ":" + line["step"].get<std::string>());
                    }
                    // The unit scanned again went on in its cut-off run.
                    const bool resumed = Count(run, "run_resumed") == 1;
                    const bool has_after =
                        std::any_of(run.begin(), run.end(), [&](const json &line) {
                            return line.value("step", "") == after;
                        });
                    if (resumed) {
                        EXPECT_EQ(unit.first, current) << what;
                        EXPECT_TRUE(has_after) << what;
                    }
                    if (run.back()["reason"] == "cut-off") {
                        EXPECT_NE(unit.first, current) << what;
                    }
                }
            }
            // Every step whose recording had returned is there, once.
            for (int i = 0; i <= 6; i++) {
                if (acked.count(i) == 0)
                    continue;
                const std::string key =
                    (i == 6 ? std::string("UNIT-B:opm.s") : std::string("UNIT-A:mb.s")) +
                    std::to_string(i);
                EXPECT_EQ(steps.count(key), 1u) << what << " " << key;
            }
            for (const std::string &key : steps)
                EXPECT_EQ(steps.count(key), 1u) << what << " " << key;
            if (HasFatalFailure() || HasFailure())
                return;
        }
    }
    printf("records: %u power cuts (%llu writes and fsyncs a run, %u seeds), every rule held\n",
           cuts, static_cast<unsigned long long>(operations), seeds);
    RecordProperty("power_cuts", static_cast<int>(cuts));
}

// The card pulled mid-run, write-protected or full: the lines wait in the
// instrument's storage, the status says so, and once the card takes them
// again they are on it, each once, in order.
TEST_F(RecordStorage, CardAwayKeepsTheLinesAndMovesThemBackOnce)
{
    const struct {
        const char *name;
        std::function<void(bool)> away;
        CardState state;
    } cases[] = {
        {"pulled",
         [this](bool away) {
             card_->set(away ? RemovableMedium::State::Absent : RemovableMedium::State::Present);
         },
         CardState::Absent},
        {"write-protected",
         [this](bool away) {
             card_->set(away ? RemovableMedium::State::ReadOnly : RemovableMedium::State::Present);
         },
         CardState::ReadOnly},
        {"full", [](bool away) { simplat::set_full("/mnt/sdcard", away); }, CardState::Full},
    };
    for (const auto &c : cases) {
        Fresh();
        ResetUnitRecords();
        RecordUnitScanned("UNIT-D");
        RecordStep(Step("mb.s0"));
        c.away(true);
        RecordStep(Step("mb.s1", false));
        RecordStep(Step("mb.s2"));
        RecordHousekeeping();
        const RecordStatus away = CurrentRecordStatus();
        EXPECT_EQ(away.card, c.state) << c.name;
        EXPECT_TRUE(away.pending) << c.name;
        EXPECT_EQ(away.verdict, "FAIL") << c.name;
        EXPECT_FALSE(Files("/app/fct/records-pending").empty()) << c.name;

        c.away(false);
        RecordHousekeeping();
        const RecordStatus back = CurrentRecordStatus();
        EXPECT_EQ(back.card, CardState::Ok) << c.name;
        EXPECT_FALSE(back.pending) << c.name;
        RecordStep(Step("mb.s3"));
        RecordStageLeft();
        EXPECT_TRUE(Files("/app/fct/records-pending").empty()) << c.name;
        const auto runs = CardRuns();
        ASSERT_EQ(runs.count("UNIT-D"), 1u) << c.name;
        ASSERT_EQ(runs.at("UNIT-D").size(), 1u) << c.name;
        const std::vector<json> &run = runs.at("UNIT-D")[0];
        std::vector<std::string> order;
        for (const json &line : run)
            order.push_back(line["type"] == "step" ? line["step"].get<std::string>()
                                                   : line["type"].get<std::string>());
        EXPECT_EQ(order, (std::vector<std::string>{"run_start", "mb.s0", "mb.s1", "mb.s2", "mb.s3",
                                                   "run_end"}))
            << c.name;
        EXPECT_EQ(run.back()["outcome"], "fail") << c.name;
        EXPECT_EQ(run.back()["failed"], json::array({"mb.s1"})) << c.name;
    }
}

} // namespace
