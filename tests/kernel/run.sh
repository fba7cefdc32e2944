#!/usr/bin/env bash
# The kernel test: boots Debian's kernel (linux-image-amd64) in QEMU with an
# initramfs of Debian's busybox-static, mod_lightio.ko built by Kbuild
# against the headers of that same kernel (the real build and the build
# with the bus models behind the register window), and the static test
# program (tests/kernel/ktest_*.c); KVM where /dev/kvm is usable, software
# emulation otherwise. The machine gets 256 MiB, less than the register
# window's address (768 MiB), so the real build finds nothing behind it.
#
# Environment: KTEST_SEED (random sequence; default: from the clock),
# KTEST_OPS (its length, default 100000), KTEST_TIMEOUT (seconds for the
# virtual machine, default 1200), KTEST_KEEP=DIR (keep the console log and
# the initramfs there).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

seed=${KTEST_SEED:-$(date +%s)}
ops=${KTEST_OPS:-100000}
limit=${KTEST_TIMEOUT:-1200}
release=$("$root/scripts/debian-kernel.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "kernel test: kernel $release, seed $seed (KTEST_SEED=$seed repeats it), $ops operations"
"$root/driver/kbuild-check.sh" --out "$work/initramfs/modules/real" >"$work/build.log" 2>&1 &&
    "$root/driver/kbuild-check.sh" --model --out "$work/initramfs/modules/model" \
        >>"$work/build.log" 2>&1 || {
    cat "$work/build.log"
    exit 1
}
for ko in "$work"/initramfs/modules/*/*.ko; do
    vermagic=$(modinfo -F vermagic "$ko" | cut -d' ' -f1)
    if [ "$vermagic" != "$release" ]; then
        echo "kernel test: $ko is built for $vermagic, not $release" >&2
        exit 1
    fi
done
${CC:-cc} -static -std=gnu11 -D_GNU_SOURCE -O2 -Wall -Wextra -Werror -I"$root/include" \
    -o "$work/initramfs/ktest" "$here"/ktest_*.c "$root/include/crc32c.c"

mkdir -p "$work/initramfs/bin" "$work/initramfs/dev" "$work/initramfs/proc" "$work/initramfs/sys"
cp /bin/busybox "$work/initramfs/bin/busybox"
cp "$here/init" "$work/initramfs/init"
(cd "$work/initramfs" && find . | cpio -o -H newc --quiet) | gzip -1 >"$work/initramfs.cpio.gz"

accel=(-accel tcg)
mode="software emulation (no KVM)"
if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
    accel=(-accel kvm -cpu host)
    mode=KVM
fi
echo "kernel test: booting in QEMU with $mode, at most $limit s"
start=$(date +%s%N)
status=0
timeout -k 10 "$limit" qemu-system-x86_64 "${accel[@]}" -m 256M -smp 1 -nodefaults \
    -display none -no-reboot -chardev "file,id=console,path=$work/console.log" \
    -serial chardev:console -kernel "/boot/vmlinuz-$release" -initrd "$work/initramfs.cpio.gz" \
    -append "console=ttyS0 loglevel=3 panic=-1 preempt=full ktest_seed=$seed ktest_ops=$ops" \
    </dev/null || status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
[ -n "${KTEST_KEEP:-}" ] && mkdir -p "$KTEST_KEEP" &&
    cp "$work/console.log" "$work/initramfs.cpio.gz" "$KTEST_KEEP/"

tr -d '\r' <"$work/console.log" | grep -E "^(ktest|random|bare|FAIL|kernel log)" || true
printf 'kernel test: boot and test took %d.%d s with %s\n' $((elapsed_ms / 1000)) \
    $((elapsed_ms % 1000 / 100)) "$mode"
if [ "$status" -eq 124 ]; then
    echo "kernel test: the virtual machine did not finish within $limit s" >&2
    tail -n 40 "$work/console.log" >&2
    exit 1
fi
if ! tr -d '\r' <"$work/console.log" | grep -qx 'ktest-exit: 0'; then
    echo "kernel test: failed; the console's last lines:" >&2
    tail -n 40 "$work/console.log" >&2
    exit 1
fi
