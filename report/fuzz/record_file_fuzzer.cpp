#include "report/run_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    fctreport::RunFile file = fctreport::ParseRunFile(
        bytes, "K750-1_20250301T080000Z_00000000000000000000000000000001.jsonl");
    // What the importer relies on: good lines in rising sequence, one run id.
    std::int64_t last = -1;
    for (const auto &line : file.lines) {
        if (line.seq <= last || file.run_id.size() != 32)
            __builtin_trap();
        last = line.seq;
    }
    if (!file.refused.empty() && !file.lines.empty())
        __builtin_trap();
    return 0;
}
