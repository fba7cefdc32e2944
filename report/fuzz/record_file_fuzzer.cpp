#include "report/record_crc.h"
#include "report/record_json.h"
#include "report/run_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace
{

// The line reader takes an object exactly when nlohmann does (below the
// depth no record comes near). nlohmann ends its input at a NUL byte,
// which no JSON text holds: a line with one is refused.
void CompareWithLibrary(std::string_view line)
{
    if (std::count_if(line.begin(), line.end(), [](char c) { return c == '[' || c == '{'; }) > 256)
        return;
    fctreport::JsonObject object;
    nlohmann::json parsed = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    bool taken =
        line.find('\0') == std::string_view::npos && !parsed.is_discarded() && parsed.is_object();
    if (object.Parse(line) != taken)
        __builtin_trap();
}

// Reads every byte of the texts.
void Touch(std::initializer_list<std::string_view> texts)
{
    static volatile unsigned char sink;
    for (std::string_view text : texts)
        for (char c : text)
            sink = sink ^ static_cast<unsigned char>(c);
}

} // namespace

// The first byte chooses: even, the bytes are the file as they stand (the
// CRC check first); odd, every line gets its CRC, so the JSON behind it is
// what the input explores, and each line is also checked against nlohmann.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string sealed;
    if (data[0] & 1) {
        for (std::size_t pos = 0; pos <= input.size();) {
            std::size_t end = std::min(input.find('\n', pos), input.size());
            std::string_view line = input.substr(pos, end - pos);
            CompareWithLibrary(line);
            // The object without its closing brace is what the CRC covers.
            if (!line.empty() && line.back() == '}')
                line.remove_suffix(1);
            sealed += fctreport::SealLine(line) + "\n";
            pos = end + 1;
        }
        input = sealed;
    }
    // Read from a copy that goes at once, and moved: every text read below
    // must be the file's own (the sanitizer sees any that is not).
    auto copy = std::make_unique<std::string>(input);
    fctreport::RunFile parsed = fctreport::ParseRunFile(
        *copy, "K750-1_20250301T080000Z_00000000000000000000000000000001.jsonl");
    copy.reset();
    fctreport::RunFile file = std::move(parsed);
    // What the importer relies on: good lines in rising sequence, one run id.
    std::int64_t last = -1;
    for (const auto &line : file.lines) {
        if (line.seq <= last || file.run_id.size() != 32)
            __builtin_trap();
        last = line.seq;
        Touch({line.t, line.step, line.started, line.outcome, line.data, line.text, line.reason,
               line.source});
        for (const fctreport::Measurement &m : line.measurements)
            Touch({m.name, m.text, m.unit, m.outcome});
        for (std::string_view step : line.failed)
            Touch({step});
    }
    if (file.header) {
        const fctreport::RunHeader &h = *file.header;
        Touch({h.unit, h.serial.value_or(""), h.stage, h.station, h.software_name,
               h.software_version, h.software_build, h.limits_name, h.limits_version,
               h.limits_sha256, h.operator_name.value_or("")});
    }
    if (!file.refused.empty() && !file.lines.empty())
        __builtin_trap();
    return 0;
}
