// A stretch of a benchmark whose instructions bench/instructions.sh counts
// under callgrind: the counters are zeroed when the section starts and
// dumped under the section's name when it ends. Outside valgrind both are
// no-ops, so an instruction benchmark also runs as a plain program.
//
// The name is "<what>|<pixels>|<screen bytes>": the script divides by the
// pixels, and compares with the memcpy section of the same bytes
// ("memcpy|<pixels>|<bytes>"); 0 leaves a figure out.
#pragma once

#include <valgrind/callgrind.h>

#include <string>

class InstructionSection
{
  public:
    InstructionSection(const std::string &what, unsigned long pixels, unsigned long bytes)
        : name_(what + "|" + std::to_string(pixels) + "|" + std::to_string(bytes))
    {
        CALLGRIND_ZERO_STATS;
    }
    ~InstructionSection() { CALLGRIND_DUMP_STATS_AT(name_.c_str()); }
    InstructionSection(const InstructionSection &) = delete;
    InstructionSection &operator=(const InstructionSection &) = delete;

  private:
    std::string name_;
};
