/*
 * Builds the JSON lines of one run's record file in memory. Each public line method starts from
 * the same four leading members, adds its own in a fixed order, and hands the dumped object to the
 * sealing step, which appends it to the text and advances the sequence number. A line therefore
 * carries the number held before it was sealed. JSON that cannot be parsed or dumped throws before
 * that step, leaving text and number as they were.
 */
#include "report/record_writer.h"

#include "report/record_crc.h"

#include <nlohmann/json.hpp>

namespace fctreport
{
namespace
{

using ordered = nlohmann::ordered_json;

ordered NumberOrNull(const std::optional<double> &value)
{
    // An absent value stays in the line as null, so its key is still there; dump() writes a NaN or
    // infinity as null too.
    return value ? ordered(*value) : ordered(nullptr);
}

ordered LineHead(const char *type, const std::string &run, std::int64_t seq, std::string_view t)
{
    // ordered_json keeps insertion order, so these four members lead the line.
    return ordered{{"type", type}, {"run", run}, {"seq", seq}, {"t", t}};
}

} // namespace

void RunWriter::Emit(const std::string &json)
{
    // The object without its closing brace is the part the CRC covers.
    text_ += SealLine(std::string_view(json).substr(0, json.size() - 1));
    text_ += '\n';
    ++seq_;
}

void RunWriter::Start(const RunHeader &h, std::string_view t)
{
    ordered line = LineHead("run_start", run_id_, seq_, t);
    line["schema"] = kSchemaVersion;
    line["unit"] = h.unit;
    line["serial"] = h.serial ? ordered(*h.serial) : ordered(nullptr);
    line["anonymous"] = h.anonymous;
    line["stage"] = h.stage;
    line["station"] = h.station;
    line["software"] = {
        {"name", h.software_name}, {"version", h.software_version}, {"build", h.software_build}};
    line["limits"] = {
        {"name", h.limits_name}, {"version", h.limits_version}, {"sha256", h.limits_sha256}};
    line["operator"] = h.operator_name ? ordered(*h.operator_name) : ordered(nullptr);
    Emit(line.dump());
}

void RunWriter::Step(const RecordLine &step)
{
    ordered line = LineHead("step", run_id_, seq_, step.t);
    line["step"] = step.step;
    // A step without a start time of its own takes the line's time.
    line["started"] = step.started.empty() ? step.t : step.started;
    line["duration_ms"] = step.duration_ms;
    line["outcome"] = step.outcome;
    ordered measurements = ordered::array();
    for (const Measurement &m : step.measurements) {
        ordered item{{"name", m.name}, {"value", NumberOrNull(m.value)}};
        if (!m.text.empty())
            item["text"] = m.text;
        item["unit"] = m.unit;
        item["low"] = NumberOrNull(m.low);
        item["high"] = NumberOrNull(m.high);
        item["low_inclusive"] = m.low_inclusive;
        item["high_inclusive"] = m.high_inclusive;
        item["outcome"] = m.outcome;
        measurements.push_back(std::move(item));
    }
    line["measurements"] = std::move(measurements);
    // Parsed rather than pasted in as text: dump() then drops white space between tokens, and
    // malformed data throws here.
    if (!step.data.empty())
        line["data"] = ordered::parse(step.data);
    if (!step.text.empty())
        line["text"] = step.text;
    Emit(line.dump());
}

void RunWriter::Resumed(std::int64_t after_seq, std::string_view t)
{
    ordered line = LineHead("run_resumed", run_id_, seq_, t);
    line["after_seq"] = after_seq;
    line["reason"] = "power-on";
    Emit(line.dump());
}

void RunWriter::End(std::string_view outcome, const std::vector<std::string> &failed,
                    std::string_view reason, std::string_view t)
{
    ordered line = LineHead("run_end", run_id_, seq_, t);
    line["outcome"] = outcome;
    line["failed"] = failed;
    // Numbering starts at 0 and this line counts itself: with seq_ at 4 it says 5. Numbers skipped
    // through SetNextSeq are counted as well.
    line["lines"] = seq_ + 1;
    line["reason"] = reason;
    Emit(line.dump());
}

// Cuts `started` at fixed positions, so it must have the layout below; the fraction of a second is
// dropped.
std::string RunWriter::RelativePath(const std::string &unit, const std::string &started) const
{
    // 2025-03-01T08:00:00.000Z -> 2025-03/UNIT_20250301T080000Z_RUN.jsonl
    std::string stamp = started.substr(0, 4) + started.substr(5, 2) + started.substr(8, 2) + "T" +
                        started.substr(11, 2) + started.substr(14, 2) + started.substr(17, 2) + "Z";
    return "fct-records/" + started.substr(0, 7) + "/" + unit + "_" + stamp + "_" + run_id_ +
           ".jsonl";
}

} // namespace fctreport
