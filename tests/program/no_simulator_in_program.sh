#!/bin/sh
# usage: no_simulator_in_program.sh PROGRAM SIMULATOR_LIBRARY...
# The instrument's program must be the application on the real system
# calls: no symbol that the simulated instrument's libraries define may be
# in it, except the seam's own calls, which both platforms define; and its
# seam must call the C library's device calls itself (the large-file
# variants where the build asks for 64-bit offsets).
set -eu
program=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Strong global definitions: weak ones are the instantiations of templates
# and inline functions that any two programs share.
defined() {
    nm --defined-only "$@" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' |
        sort -u
}

defined "$@" | grep -v '^plat_' >"$work/simulator" || true
defined "$program" >"$work/program"
if [ ! -s "$work/simulator" ]; then
    echo "no symbols read from the simulator's libraries: $*" >&2
    exit 1
fi
comm -12 "$work/simulator" "$work/program" >"$work/both"
if [ -s "$work/both" ]; then
    echo "$program holds simulator code:" >&2
    c++filt <"$work/both" | head -20 >&2
    exit 1
fi
for call in open ioctl mmap select popen; do
    if ! nm -u "$program" | grep -Eq " $call(64)?(@|\$)"; then
        echo "$program does not call the system's $call" >&2
        exit 1
    fi
done
echo "$program: no simulator code, the seam calls the system"
