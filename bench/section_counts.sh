# Shared by bench/instructions.sh and bench/arm_instructions.sh (sourced,
# from the repository's root): building the trees they count and counting
# the sections (bench/instruction_section.h) of every bench/*_instructions
# program of a tree. A count is printed as "<name>|<pixels>|<bytes>\t<n>"
# lines, in the order the sections ran.

jobs=${JOBS:-3}
scalar_flags="-fno-tree-vectorize -fno-tree-slp-vectorize -DGUI_NO_VECTOR_CLONES"

# build_tree <dir> <cmake configure arguments...>
build_tree() {
    local dir=$1
    shift
    cmake "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" >/dev/null
}

# The release build with the compiler's vectoriser off and no AVX2 versions
# of the pixel loops: what the instrument's ARM9, which has no vector unit,
# gets from the same loops on a PC.
build_release_scalar() {
    build_tree build/release-scalar -S . -B build/release-scalar -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DFCT_BUILD_TESTS=OFF \
        "-DCMAKE_C_FLAGS=$scalar_flags" "-DCMAKE_CXX_FLAGS=$scalar_flags"
}

# callgrind_sections <build dir> <work dir>
#
# glibc's memcpy copies large blocks with `rep movsb`, which callgrind
# counts once per byte; the runs raise glibc's threshold for it, so that
# memcpy is counted in the vector loop it runs everywhere else.
callgrind_sections() {
    local dir=$1 out=$2/callgrind-$(basename "$1")
    mkdir -p "$out"
    for binary in "$dir"/bench/*_instructions; do
        [ -x "$binary" ] || continue
        GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=2147483647 \
            valgrind --tool=callgrind --callgrind-out-file="$out/$(basename "$binary").%p" \
            "$binary" >/dev/null 2>"$out/valgrind.log" || {
            cat "$out/valgrind.log" >&2
            return 1
        }
    done
    awk '/^desc: Trigger: Client Request: / { sub(/^desc: Trigger: Client Request: /, ""); name = $0 }
         /^totals: / && name != "" { printf "%s\t%s\n", name, $2; name = "" }' \
        $(printf '%s\n' "$out"/*.*.* | sort -V)
}

# arm_sections <work dir> <ARM programs...>
#
# Runs each program under qemu-arm as the ARM tests run (the toolchain's
# emulator line), its log of translated and executed blocks streamed
# through a pipe to bench/arm_exec_count.awk, and pairs the counts with the
# names the program wrote, in order.
arm_sections() {
    local out=$1/arm
    shift
    mkdir -p "$out"
    local sysroot_libs=$PWD/build/arm-sysroot/usr/lib/arm-linux-gnueabi
    for binary in "$@"; do
        local name=$(basename "$binary")
        rm -f "$out/$name.log" "$out/$name.names"
        mkfifo "$out/$name.log"
        awk -v begin_marker=fct_section_begin -v end_marker=fct_section_end \
            -f bench/arm_exec_count.awk "$out/$name.log" >"$out/$name.counts" &
        local counter=$!
        qemu-arm-static -cpu arm926 -L /usr/arm-linux-gnueabi \
            -E "LD_LIBRARY_PATH=$sysroot_libs" -E "FCT_SECTION_NAMES=$out/$name.names" \
            -d in_asm,exec,nochain -D "$out/$name.log" "$binary" >/dev/null || {
            echo "arm_sections: $name failed under qemu-arm" >&2
            wait "$counter" || true
            return 1
        }
        wait "$counter" || return 1
        touch "$out/$name.names"
        if [ "$(wc -l <"$out/$name.names")" != "$(wc -l <"$out/$name.counts")" ]; then
            echo "arm_sections: $name: $(wc -l <"$out/$name.names") sections named," \
                "$(wc -l <"$out/$name.counts") counted" >&2
            return 1
        fi
        paste "$out/$name.names" "$out/$name.counts"
    done
}
