// The ARM instruction counter's self-test, run by bench/arm_instructions.sh
// before it trusts a figure: loops of known length between the section
// markers, written in assembly so that every instruction between the begin
// marker's return and the end marker's call is known. Each section is
// named "self-test <instructions>|0|0" and must be counted at exactly
// that. The loop's body spreads over three translated blocks (a call to a
// leaf function and back, a conditional instruction, a taken and a not
// taken branch), so that the count holds however the emulator cuts the
// code into blocks.
#include "bench/instruction_section.h"

#include <string>

#if !defined(__arm__)
#error "the counter's self-test is ARM code"
#endif

// A leaf of one instruction; the return leaves the flags alone.
asm(".text\n"
    ".align 2\n"
    ".type fct_selftest_leaf, %function\n"
    "fct_selftest_leaf:\n"
    "    bx lr\n"
    ".size fct_selftest_leaf, . - fct_selftest_leaf\n");

namespace
{

// One mov, then per turn subs, addne, bl, the leaf's bx and bne (five),
// and the call of the end marker: 5 x turns + 2.
unsigned long RunLoop(unsigned int uiTurns)
{
    asm volatile("    bl fct_section_begin\n"
                 "    mov r0, %[turns]\n"
                 "1:  subs r0, r0, #1\n"
                 "    addne r1, r1, #1\n"
                 "    bl fct_selftest_leaf\n"
                 "    bne 1b\n"
                 "    bl fct_section_end\n"
                 :
                 : [turns] "r"(uiTurns)
                 : "r0", "r1", "r2", "r3", "r12", "lr", "cc", "memory");
    return 5UL * uiTurns + 2;
}

} // namespace

int main()
{
    for (unsigned int uiTurns : {1u, 1000u, 250000u}) {
        const unsigned long ulExpected = RunLoop(uiTurns);
        RecordSectionName("self-test " + std::to_string(ulExpected) + "|0|0");
    }
    return 0;
}
