// A stretch of a benchmark whose instructions are counted, by
// bench/instructions.sh under callgrind (x86-64) and by
// bench/arm_instructions.sh under qemu-arm (the instrument's ARM9).
//
// Under callgrind the counters are zeroed when the section starts and
// dumped under the section's name when it ends. Under qemu-arm the script
// sees the section's two marker functions run in the emulator's log of
// executed blocks, and counts every guest instruction executed after the
// begin marker has returned, up to and including the call of the end
// marker; the names come in the same order through the file named by
// FCT_SECTION_NAMES. Outside either tool everything is a no-op, so an
// instruction benchmark also runs as a plain program.
//
// The name is "<what>|<pixels>|<screen bytes>": the scripts divide by the
// pixels, and compare with the memcpy section of the same bytes
// ("memcpy|<pixels>|<bytes>"); 0 leaves a figure out.
#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
// The ARM cross build has no valgrind headers, and needs none.
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

#include <string>

extern "C" {
// The markers. Each is a function of its own, never inlined nor merged
// with the other, so that its address is where the emulator enters it.
void fct_section_begin(void);
void fct_section_end(void);
}

// Appends the name of the section just ended to FCT_SECTION_NAMES, when
// it is set.
void RecordSectionName(const std::string &name);

class InstructionSection
{
  public:
    InstructionSection(const std::string &what, unsigned long pixels, unsigned long bytes)
        : name_(what + "|" + std::to_string(pixels) + "|" + std::to_string(bytes))
    {
        fct_section_begin();
        CALLGRIND_ZERO_STATS;
    }
    ~InstructionSection()
    {
        CALLGRIND_DUMP_STATS_AT(name_.c_str());
        fct_section_end();
        RecordSectionName(name_);
    }
    InstructionSection(const InstructionSection &) = delete;
    InstructionSection &operator=(const InstructionSection &) = delete;

  private:
    std::string name_;
};
