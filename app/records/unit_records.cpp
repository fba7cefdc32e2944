/*
 * Keeps a journal of each unit's tests: steps become JSON lines of a run, with one current run per
 * stage, and each run has its own file in the RecordStore. Calls that change or read the records
 * go to a single Recorder, whose mutex guards its state. A step starts the run it needs; a new
 * serial ends the runs before it. A marker in kOpenRuns is written before a run's first line and
 * removed after its last, so Start can find the runs a power cut left open, to be resumed or
 * closed later. The listener is called after the mutex is released.
 */
#include "app/records/unit_records.h"

#include "app/records/record_file.h"
#include "app/records/software_version.h"
#include "app/records/station_settings.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <sys/time.h>
#include <unistd.h>

namespace
{

constexpr int kSchema = 1;
constexpr const char *kInstrumentStorage = "/app/fct";
// One small file for each open run, in the instrument's own storage, so the markers can be read
// while the card is out.
constexpr const char *kOpenRuns = "/app/fct/records-open";

const char *OutcomeName(StepOutcome outcome)
{
    switch (outcome) {
    case StepOutcome::Pass:
        return "pass";
    case StepOutcome::Fail:
        return "fail";
    case StepOutcome::Info:
        return "info";
    }
    // Reached only by a value outside the enum.
    return "info";
}

std::string StageOf(const std::string &step)
{
    // Only the prefix counts: each id that does not begin with "mb." belongs to the optical stage.
    return step.rfind("mb.", 0) == 0 ? "mainboard" : "optical";
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ"
std::string IsoTime(uint64_t us)
{
    // UTC, with the rest of the microseconds cut and not rounded: 1500000 gives
    // "1970-01-01T00:00:01.500Z". RunFor cuts this text at fixed positions, so its layout must not
    // change.
    const time_t seconds = static_cast<time_t>(us / 1000000u);
    struct tm utc {
    };
    gmtime_r(&seconds, &utc);
    char text[96];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03uZ", utc.tm_year + 1900,
             utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
             static_cast<unsigned>(us / 1000u % 1000u));
    return text;
}

std::string NewRunId()
{
    unsigned char bytes[16] = {};
    if (plat_getrandom(bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy source: the clock and the process still tell runs apart.
        const uint64_t now = plat_monotonic_us() ^ RecordNowUs();
        // The eight clock bytes are used twice; the i * 37 term keeps the second half from
        // repeating the first.
        for (size_t i = 0; i < sizeof bytes; i++)
            bytes[i] = static_cast<unsigned char>((now >> (8 * (i % 8))) ^ (i * 37u) ^
                                                  static_cast<unsigned>(getpid()));
    }
    char hex[33];
    // Each turn writes two digits and a terminator that the next turn overwrites. The last
    // terminator lands in hex[32], hence 33 characters.
    for (size_t i = 0; i < sizeof bytes; i++)
        snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    return std::string(hex, 32);
}

// The fields that run lines and markers have in common. The caller passes the run's next_seq, and
// Write then counts it up, so each head belongs to one Write.
RecordJson LineHead(const char *type, const std::string &run, int64_t seq)
{
    RecordJson line = RecordJson::object();
    line["type"] = type;
    line["run"] = run;
    line["seq"] = seq;
    line["t"] = IsoTime(RecordNowUs());
    return line;
}

RecordJson Optional(const std::optional<double> &value)
{
    // A missing number becomes null, so the key is there in every line.
    return value ? RecordJson(*value) : RecordJson(nullptr);
}

RecordJson MeasurementJson(const RecordedMeasurement &m)
{
    RecordJson json = RecordJson::object();
    json["name"] = m.name;
    json["value"] = Optional(m.value);
    if (!m.text.empty())
        json["text"] = m.text;
    json["unit"] = m.unit;
    json["low"] = Optional(m.limit.low);
    json["high"] = Optional(m.limit.high);
    json["low_inclusive"] = m.limit.low_inclusive;
    json["high_inclusive"] = m.limit.high_inclusive;
    json["outcome"] = OutcomeName(m.outcome);
    return json;
}

// One stage of one unit from run_start to run_end. It is held in memory while it is current, and
// built again from its marker and its lines after a power cut.
struct Run {
    std::string id;
    std::string relative; // "YYYY-MM/UNIT_TIME_RUN.jsonl"
    std::string stage;
    std::string unit;
    bool anonymous = true;
    // The number of the next line; as numbering starts at 0, it is also the count of lines so far.
    int64_t next_seq = 0;
    std::map<std::string, std::string> last; // step id -> its last outcome
};

// A run whose marker says it has not ended.
struct OpenRun {
    Run run;
    bool checked = false; // its lines were read since power-on
};

// Holds the current runs, the cut-off ones and the status for the screen. The mutex is not
// recursive: public methods take it once, the private helpers except Notify expect it held, and
// Notify must be called without it.
class Recorder
{
  public:
    void Reset(const RecordStorePaths &paths)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        store_ = RecordStore(paths);
        serial_.clear();
        current_.clear();
        cut_off_.clear();
        verdict_.clear();
        // No run_end is written and no marker removed. The next step, scan or housekeeping reads
        // the markers again, as after power-on.
        started_ = false;
    }

    void Step(const RecordedStep &step)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Start();
            Run &run = RunFor(StageOf(step.id));
            RecordJson line = LineHead("step", run.id, run.next_seq);
            line["step"] = step.id;
            line["started"] = IsoTime(step.started_us);
            const uint64_t now = RecordNowUs();
            // This is wall-clock time, which can be set back during a step; the duration is then 0
            // instead of a huge unsigned number. A step of 1250900 us gives 1250 ms.
            line["duration_ms"] =
                now > step.started_us ? static_cast<int64_t>((now - step.started_us) / 1000u) : 0;
            line["outcome"] = OutcomeName(step.outcome);
            RecordJson measurements = RecordJson::array();
            for (const RecordedMeasurement &m : step.measurements)
                measurements.push_back(MeasurementJson(m));
            line["measurements"] = measurements;
            if (!step.data.is_null())
                line["data"] = step.data;
            if (!step.text.empty())
                line["text"] = step.text;
            Write(run, line);
            // A repeated step replaces its earlier outcome, so a retest that passes clears the
            // fail. The verdict must be worked out after this.
            run.last[step.id] = OutcomeName(step.outcome);
            verdict_ = Verdict(run);
        }
        Notify();
    }

    bool Scanned(const std::string &serial)
    {
        if (!ValidSerial(serial))
            return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Start();
            // A new serial ends each current run, anonymous ones included: their lines do not pass
            // to the unit scanned after them. The same serial scanned again lets its runs go on.
            if (serial != serial_) {
                EndAll("next-unit");
                serial_ = serial;
                verdict_.clear();
            }
            // The cut-off runs of this unit go on; the others end.
            for (auto it = cut_off_.begin(); it != cut_off_.end();) {
                bool resumed = false;
                if (!it->run.anonymous && it->run.unit == serial) {
                    // False means that the file cannot be read now, for example with the card out.
                    // The entry stays in the list for the next scan.
                    if (!Resume(*it, resumed)) {
                        ++it;
                        continue;
                    }
                    // Resume has put the run into current_ with its old outcomes, so the screen
                    // shows the verdict from before the power cut.
                    if (resumed)
                        verdict_ = Verdict(current_[it->run.stage]);
                    it = cut_off_.erase(it);
                } else if (CloseCutOff(*it)) {
                    it = cut_off_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        Notify();
        return true;
    }

    void StageLeft()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The serial stays, so the next step starts a new run for the same unit.
            EndAll("stage-left");
        }
        Notify();
    }

    void ProgramEnd()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Ends the current runs only. Cut-off runs that were not taken up keep their markers and
        // are found again at the next start.
        EndAll("program-end");
    }

    void Housekeeping()
    {
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Start();
            // Noted after Start and before the card is looked at, so that the listener is called
            // only when this look changed something, and not at every turn.
            const CardState before = store_.card();
            const bool pending_before = pending_;
            store_.LookAtCard();
            // With the card out there is nowhere to move the lines, so the try is left out.
            if (pending_ && store_.card() != CardState::Absent)
                store_.MovePending();
            pending_ = store_.HasPending();
            changed = before != store_.card() || pending_before != pending_;
        }
        if (changed)
            Notify();
    }

    RecordStatus Status()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        RecordStatus status;
        status.serial = serial_;
        status.verdict = verdict_;
        status.card = store_.card();
        status.pending = pending_;
        return status;
    }

    void SetListener(void (*fnListener)())
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listener_ = fnListener;
    }

  private:
    void Notify()
    {
        // The pointer is copied under the mutex and called without it, as a listener that reads
        // CurrentRecordStatus takes the same mutex. It runs on the thread that caused the change.
        void (*fnListener)() = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fnListener = listener_;
        }
        if (fnListener != nullptr)
            fnListener();
    }

    // Caller holds the mutex. The first call after power-on finds the runs
    // a power cut left open.
    void Start()
    {
        if (started_)
            return;
        started_ = true;
        std::vector<std::string> markers;
        ListRecordFolder(kOpenRuns, markers);
        // Gives the cut-off runs an order that does not depend on how the folder lists its files.
        std::sort(markers.begin(), markers.end());
        for (const std::string &name : markers) {
            const std::string path = std::string(kOpenRuns) + "/" + name;
            RecordFileLines marker;
            ReadRecordFile(path, marker);
            // RunFor writes the marker before the run's first line, so a marker without a whole
            // line has no run behind it.
            if (marker.lines.empty()) {
                // Cut while it was written: its run never started.
                RemoveRecordFile(path);
                continue;
            }
            const nlohmann::json fields = nlohmann::json::parse(marker.lines[0], nullptr, false);
            OpenRun open;
            open.run.id = fields.value("run", "");
            open.run.relative = fields.value("file", "");
            open.run.stage = fields.value("stage", "");
            open.run.unit = fields.value("unit", "");
            open.run.anonymous = fields.value("anonymous", true);
            // Only noted here. A scan resumes or closes these runs, and a step without a serial
            // may resume an anonymous one.
            cut_off_.push_back(open);
        }
        // Lines kept before the power went are tried at once, without waiting for housekeeping.
        store_.MovePending();
        pending_ = store_.HasPending();
    }

    std::string MarkerPath(const Run &run) const
    {
        return std::string(kOpenRuns) + "/" + run.id + ".json";
    }

    // Caller holds the mutex. Reads a cut-off run's lines (mending torn
    // tails) into `run`: false when its file cannot be read now.
    bool ReadBack(Run &run, bool &ended)
    {
        std::vector<std::string> lines;
        ended = false;
        // A missing file proves nothing while the card is out, as the run may be on it; that case
        // returns false so the run is kept for later.
        const int error = store_.ReadRun(run.relative, lines, true);
        // No file anywhere while the card is in: the run never started.
        if (error != 0 && (error != ENOENT || plat_access(store_.paths().card.c_str(), F_OK) != 0))
            return false;
        run.next_seq = static_cast<int64_t>(lines.size());
        for (const std::string &text : lines) {
            const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
            const std::string type = line.value("type", "");
            ended = ended || type == "run_end";
            // Read in file order, so the last outcome of a repeated step wins, just as in Step.
            if (type == "step")
                run.last[line.value("step", "")] = line.value("outcome", "");
        }
        return true;
    }

    // Caller holds the mutex. A cut-off run goes on with a run_resumed
    // line. False when its file cannot be read now (it is tried again at
    // the next scan); `resumed` tells whether it goes on.
    bool Resume(OpenRun &open, bool &resumed)
    {
        // Works on a copy, so a failed read leaves the entry as it was and the next try starts
        // from empty outcomes.
        Run run = open.run;
        bool ended = false;
        resumed = false;
        if (!ReadBack(run, ended))
            return false;
        // A run can have its run_end and still its marker when power went between the two. It
        // needs no second end, only the marker removed.
        if (ended || run.next_seq == 0) {
            Forget(run);
            return true;
        }
        RecordJson line = LineHead("run_resumed", run.id, run.next_seq);
        line["after_seq"] = run.next_seq - 1;
        line["reason"] = "power-on";
        Write(run, line);
        // Must come before the assignment, which would otherwise replace that run without a
        // run_end and leave its marker behind.
        EndRun(run.stage, "next-unit"); // a run of this stage begun meanwhile
        current_[run.stage] = run;
        resumed = true;
        return true;
    }

    // Caller holds the mutex. False when the run cannot be read now (it
    // is then tried again at the next unit).
    bool CloseCutOff(OpenRun &open)
    {
        Run run = open.run;
        bool ended = false;
        if (!ReadBack(run, ended))
            return false;
        // The end line takes its outcome from the steps just read back, so a cut-off run is judged
        // like any other.
        if (!ended && run.next_seq > 0)
            WriteEnd(run, "cut-off");
        Forget(run);
        return true;
    }

    // Caller holds the mutex. A cut-off run is done with: its marker goes,
    // and its files too when the cut left not one whole line.
    void Forget(const Run &run)
    {
        if (run.next_seq == 0)
            store_.RemoveRun(run.relative);
        RemoveRecordFile(MarkerPath(run));
    }

    // Caller holds the mutex: the current run of a stage, started (or an
    // anonymous cut-off run of it resumed) when it has none.
    Run &RunFor(const std::string &stage)
    {
        // The reference returned points into current_ and stays good until the run is erased, so
        // callers use it only while they hold the mutex.
        auto found = current_.find(stage);
        if (found != current_.end())
            return found->second;
        // Only without a serial: a cut-off anonymous run can belong only to a unit that was not
        // scanned either.
        if (serial_.empty()) {
            for (auto it = cut_off_.begin(); it != cut_off_.end(); ++it) {
                if (it->run.anonymous && it->run.stage == stage) {
                    OpenRun open = *it;
                    bool resumed = false;
                    // When the old run cannot be read now, it stays in the list and the step gets
                    // a new run instead of waiting.
                    if (!Resume(open, resumed))
                        break;
                    // This ends the use of the iterator; each path after it leaves the loop.
                    cut_off_.erase(it);
                    if (resumed)
                        return current_[stage];
                    break;
                }
            }
        }
        Run run;
        run.id = NewRunId();
        run.stage = stage;
        run.anonymous = serial_.empty();
        // The first 12 digits of the run id make a name such as "anon-0123456789ab", so anonymous
        // runs have different units.
        run.unit = run.anonymous ? "anon-" + run.id.substr(0, 12) : serial_;
        const uint64_t now = RecordNowUs();
        const std::string when = IsoTime(now);
        // YYYY-MM/UNIT_YYYYMMDDTHHMMSSZ_RUN.jsonl
        const std::string stamp = when.substr(0, 4) + when.substr(5, 2) + when.substr(8, 2) + "T" +
                                  when.substr(11, 2) + when.substr(14, 2) + when.substr(17, 2) +
                                  "Z";
        run.relative = when.substr(0, 7) + "/" + run.unit + "_" + stamp + "_" + run.id + ".jsonl";

        // Written before run_start. If power goes between the two, the marker names a run without
        // lines, which Forget clears away; the other way round, a started run could be left that
        // no marker leads to.
        RecordJson marker = LineHead("open", run.id, 0);
        marker["file"] = run.relative;
        marker["unit"] = run.unit;
        marker["anonymous"] = run.anonymous;
        marker["stage"] = stage;
        // A failure is only reported and the run goes on, but after a power cut it would not be
        // found by Start.
        if (MakeRecordFolders(kInstrumentStorage, kOpenRuns) != 0 ||
            AppendRecordFile(MarkerPath(run), SealLine(marker)) != 0)
            fprintf(stderr, "records: cannot note run %s as open\n", run.id.c_str());

        const StationSettings &station = CurrentStationSettings();
        const LimitsSource &limits = RecordLimitsSource();
        RecordJson line = LineHead("run_start", run.id, 0);
        line["schema"] = kSchema;
        line["unit"] = run.unit;
        line["serial"] = run.anonymous ? RecordJson(nullptr) : RecordJson(serial_);
        line["anonymous"] = run.anonymous;
        line["stage"] = stage;
        line["station"] = station.station;
        line["software"] = {
            {"name", "fctbench"}, {"version", kSoftwareVersion}, {"build", kSoftwareBuild}};
        line["limits"] = {
            {"name", limits.name}, {"version", limits.version}, {"sha256", limits.sha256}};
        line["operator"] =
            station.operator_name.empty() ? RecordJson(nullptr) : RecordJson(station.operator_name);
        Write(run, line);
        // Stored after Write, so that the copy in the map already has next_seq 1.
        return current_[stage] = run;
    }

    // Caller holds the mutex.
    void Write(Run &run, const RecordJson &line)
    {
        const int error = store_.Append(run.relative, SealLine(line));
        if (error != 0)
            fprintf(stderr, "records: line %lld of run %s is lost: %s\n",
                    static_cast<long long>(run.next_seq), run.id.c_str(), strerror(error));
        // Counted even when the line is lost, so the loss leaves a gap in the numbers.
        run.next_seq++;
        pending_ = store_.HasPending();
    }

    std::string Outcome(const Run &run) const
    {
        // A failed step decides first, whether it is required or not. After that each required
        // step must have "pass": one that is missing or only "info" makes the run incomplete, so
        // with steps A and B required, A alone gives "incomplete".
        for (const auto &step : run.last)
            if (step.second == "fail")
                return "fail";
        for (const std::string &required : RequiredSteps(run.stage)) {
            const auto found = run.last.find(required);
            if (found == run.last.end() || found->second != "pass")
                return "incomplete";
        }
        return "pass";
    }

    std::string Verdict(const Run &run) const
    {
        const std::string outcome = Outcome(run);
        return outcome == "pass" ? "PASS" : outcome == "fail" ? "FAIL" : "----";
    }

    // Caller holds the mutex.
    void WriteEnd(Run &run, const char *reason)
    {
        RecordJson line = LineHead("run_end", run.id, run.next_seq);
        line["outcome"] = Outcome(run);
        RecordJson failed = RecordJson::array();
        for (const auto &step : run.last)
            if (step.second == "fail")
                failed.push_back(step.first);
        line["failed"] = failed;
        // The count includes this line: a run_end with number 7 closes a file of 8 lines.
        line["lines"] = run.next_seq + 1;
        line["reason"] = reason;
        Write(run, line);
    }

    // Caller holds the mutex.
    void EndRun(const std::string &stage, const char *reason)
    {
        auto found = current_.find(stage);
        if (found == current_.end())
            return;
        WriteEnd(found->second, reason);
        // Removed only after the run_end is written. A power cut in between leaves a marker to an
        // ended run, which ReadBack recognises.
        RemoveRecordFile(MarkerPath(found->second));
        // `stage` may be the key of this very entry, as EndAll passes it, so it must not be used
        // after the erase.
        current_.erase(found);
    }

    void EndAll(const char *reason)
    {
        // Each EndRun erases the entry it is given, so the loop comes to an end. Caller holds the
        // mutex.
        while (!current_.empty())
            EndRun(current_.begin()->first, reason);
    }

    std::mutex mutex_;
    RecordStore store_;
    // Empty until a serial is scanned; runs started meanwhile are anonymous.
    std::string serial_;
    std::map<std::string, Run> current_; // by stage
    std::vector<OpenRun> cut_off_;
    // The verdict of the run that was last written to by a step or resumed, whichever its stage.
    std::string verdict_;
    // The store's last answer, kept so that Status need not ask it.
    bool pending_ = false;
    bool started_ = false;
    void (*listener_)() = nullptr;
};

Recorder &TheRecorder()
{
    // Built at the first use and shared by all threads; C++ lets only one of them build it.
    static Recorder recorder;
    return recorder;
}

} // namespace

uint64_t RecordNowUs()
{
    struct timeval now {
    };
    plat_gettimeofday(&now);
    // Wall-clock microseconds since 1970: 1 s and 500000 us give 1500000. It can jump when the
    // clock is set, so it is not for timeouts.
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec);
}

RecordedStep BeginStep(const std::string &id)
{
    RecordedStep step;
    step.id = id;
    // Step takes the start time and the duration from this, so call it before the step's work
    // begins.
    step.started_us = RecordNowUs();
    return step;
}

MeasurementLimit WindowLimit(const std::string &step, const std::string &name, float low,
                             float high)
{
    // The two bounds from the code are what RecordLimit is given as the standard; the limit it
    // returns is the one to judge by.
    MeasurementLimit standard;
    standard.low = RecordFloat(low);
    standard.high = RecordFloat(high);
    return RecordLimit(step, name, standard);
}

StepOutcome OutcomeOf(const std::vector<RecordedMeasurement> &measurements)
{
    for (const RecordedMeasurement &m : measurements)
        if (m.outcome == StepOutcome::Fail)
            return StepOutcome::Fail;
    // No measurements at all also means Pass, and "info" ones do not count.
    return StepOutcome::Pass;
}

RecordedMeasurement JudgedReading(const std::string &name, float value, const std::string &unit,
                                  const MeasurementLimit &limit)
{
    RecordedMeasurement m;
    m.name = name;
    m.value = RecordFloat(value);
    m.unit = unit;
    m.limit = limit;
    // Judged on the reading itself and not on the converted number in m.value.
    m.outcome = limit.Passes(value) ? StepOutcome::Pass : StepOutcome::Fail;
    return m;
}

RecordedMeasurement InfoReading(const std::string &name, std::optional<double> value,
                                const std::string &unit)
{
    // Sets no limit and no outcome, so both keep the defaults of the type. An empty value is
    // written as null.
    RecordedMeasurement m;
    m.name = name;
    m.value = value;
    m.unit = unit;
    return m;
}

RecordedMeasurement FlagReading(const std::string &name, bool passed)
{
    RecordedMeasurement m;
    m.name = name;
    m.value = passed ? 1.0 : 0.0;
    m.unit = "";
    // A flag is recorded as 1 or 0 with an inclusive low limit of 1, so that the line's own
    // numbers agree with its outcome: 1 passes and 0 is below the limit.
    m.limit.low = 1.0;
    m.limit.low_inclusive = true;
    m.outcome = passed ? StepOutcome::Pass : StepOutcome::Fail;
    return m;
}

void RecordStep(const RecordedStep &step)
{
    TheRecorder().Step(step);
}

bool ValidSerial(const std::string &serial)
{
    // The serial becomes part of a file name in RunFor. A "/" is not allowed and neither is a "."
    // in front, so it stays a single name, not hidden and not "..".
    if (serial.empty() || serial.size() > 32 || serial[0] == '.')
        return false;
    return std::all_of(serial.begin(), serial.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

bool RecordUnitScanned(const std::string &serial)
{
    return TheRecorder().Scanned(serial);
}

void RecordStageLeft()
{
    TheRecorder().StageLeft();
}

void RecordProgramEnd()
{
    TheRecorder().ProgramEnd();
}

void RecordHousekeeping()
{
    TheRecorder().Housekeeping();
}

RecordStatus CurrentRecordStatus()
{
    return TheRecorder().Status();
}

void SetRecordStatusListener(void (*fnListener)())
{
    TheRecorder().SetListener(fnListener);
}

void ResetUnitRecords(const RecordStorePaths &paths)
{
    TheRecorder().Reset(paths);
}
