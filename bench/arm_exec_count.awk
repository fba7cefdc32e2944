# Counts the guest instructions of each instruction section
# (bench/instruction_section.h) in qemu-arm's log: `in_asm` lists the
# instructions of every block it translates, `exec` (with `nochain`, so
# that no block runs on into the next unlogged) names every block it runs.
# A section is every block run after the begin marker's block, up to and
# including the block that calls the end marker; it prints one count a
# line, in the order the sections end.
#
#   awk -v begin_marker=fct_section_begin -v end_marker=fct_section_end -f arm_exec_count.awk LOG

# "IN: <symbol>", then one "0x<pc>:  <word>  <instruction>" line per
# instruction. A block translated again replaces its count.
/^IN: / {
    symbol = substr($0, 5)
    block = ""
    next
}
/^0x[0-9a-f]+:/ {
    if (block == "") {
        block = substr($1, 3, length($1) - 3)
        size[block] = 0
        if (symbol == begin_marker && begin_pc == "")
            begin_pc = block
        if (symbol == end_marker && end_pc == "")
            end_pc = block
    }
    size[block]++
    next
}
# "Trace <cpu>: <host address> [<cs base>/<pc>/<flags>/<cflags>] <symbol>"
/^Trace / {
    split($4, fields, "/")
    pc = fields[2]
    if (pc == begin_pc) {
        inside = 1
        total = 0
    } else if (pc == end_pc) {
        if (inside)
            print total
        inside = 0
    } else if (inside) {
        if (!(pc in size)) {
            printf "arm_exec_count: block %s ran but was never translated\n", pc > "/dev/stderr"
            failed = 1
            exit 1
        }
        total += size[pc]
    }
    next
}
# A block the emulator entered and left before its first instruction.
/^Stopped execution of TB chain before / {
    pc = $0
    sub(/.*\[/, "", pc)
    sub(/\].*/, "", pc)
    if (inside)
        total -= size[pc]
}
END {
    if (failed)
        exit 1
}
