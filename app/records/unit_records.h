// The unit records: what the station measured on which unit, one run (a
// unit at one stage) per file, each line durable before the verdict it
// records shows (docs/records.md is the format). The checks hand their
// results over here as they finish; the scanner, the on-screen keypad and
// the windows say which unit is current and when a stage is left. Every
// call may come from any thread and returns once the line is durable on
// the card or in the instrument's own storage.
#pragma once

#include "app/records/limits.h"
#include "app/records/record_line.h"
#include "app/records/record_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class StepOutcome { Pass, Fail, Info };

struct RecordedMeasurement {
    std::string name;
    std::optional<double> value; // nullopt: no number
    std::string text;            // a value that is not a number; empty: none
    std::string unit;
    MeasurementLimit limit;
    StepOutcome outcome = StepOutcome::Info;
};

struct RecordedStep {
    std::string id; // "mb.voltage", "tune.apd", ...: the prefix names the stage
    uint64_t started_us = 0;
    StepOutcome outcome = StepOutcome::Info;
    std::vector<RecordedMeasurement> measurements;
    RecordJson data; // null: none
    std::string text;
};

// The instrument's clock, microseconds since 1970 UTC.
uint64_t RecordNowUs();

// A step begun now.
RecordedStep BeginStep(const std::string &id);
// A window both of whose ends fail: the limits file's for the step's
// measurement, or the standard one given (floats, as the check has them).
MeasurementLimit WindowLimit(const std::string &step, const std::string &name, float low,
                             float high);
// Fail when any measurement fails, else pass.
StepOutcome OutcomeOf(const std::vector<RecordedMeasurement> &measurements);

// A reading judged against its limit, and a reading with no verdict.
RecordedMeasurement JudgedReading(const std::string &name, float value, const std::string &unit,
                                  const MeasurementLimit &limit);
RecordedMeasurement InfoReading(const std::string &name, std::optional<double> value,
                                const std::string &unit);
// 1 or 0 with the verdict: a check that passes or fails without a number.
RecordedMeasurement FlagReading(const std::string &name, bool passed);

void RecordStep(const RecordedStep &step);

// A serial is 1 to 32 of A-Z a-z 0-9 . _ -, not starting with '.'.
bool ValidSerial(const std::string &serial);
// Makes the unit current: the runs of the one before end, a run of this
// one cut off by a power cut goes on. False (and nothing changes) for a
// text that is no serial.
bool RecordUnitScanned(const std::string &serial);
// The stage's windows were left for the main menu.
void RecordStageLeft();
// The program ends: every run ends.
void RecordProgramEnd();
// Moves what waits in the instrument's storage to the card when it is
// back, and looks whether the card is there.
void RecordHousekeeping();

struct RecordStatus {
    std::string serial;  // empty: no unit scanned
    std::string verdict; // "PASS", "FAIL", "----" (incomplete) or empty: nothing recorded yet
    CardState card = CardState::Ok;
    bool pending = false; // lines wait in the instrument's storage
};
RecordStatus CurrentRecordStatus();
// Called (outside every lock of the records) whenever the status changes.
void SetRecordStatusListener(void (*fnListener)());

// For tests: forgets the current unit and runs, as a new power-on would,
// and uses `paths` for the card and the pending files.
void ResetUnitRecords(const RecordStorePaths &paths = {});
