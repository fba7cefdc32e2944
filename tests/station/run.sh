#!/usr/bin/env bash
# The real station: the instrument's own program, fctbench (the host build
# on platform/linux, no simulator code in it), in Debian's kernel under
# QEMU on the kernel's real drivers: the screen is QEMU's standard VGA
# through the bochs DRM driver's fbdev emulation at 800 x 480, the touch
# panel a uinput device, the fixture's line the guest's 16550 UART with the
# fixture on the host behind it, the RTC the PC's CMOS clock, a USB stick
# from QEMU's usb-storage and the SD card a virtio disk; mod_lightio runs
# with the bus models behind its register window (optic_model.ko). The
# scenario script (station.scn) is played on it by station_runner, then in
# fctbench-sim headless with the device state the virtual machine has, and
# every shot is compared pixel for pixel outside the listed masks.
#
# Needs the host build (make build). Environment: STATION_TIMEOUT (seconds
# for the virtual machine, default 1500), STATION_KEEP=DIR (keep the
# shots, the console log and any difference pictures there).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${STATION_BUILD:-$root/build/host}
limit=${STATION_TIMEOUT:-1500}
script=$here/station.scn
masks=$here/masks.txt
release=$("$root/scripts/debian-kernel.sh")
work=$(mktemp -d)
keep=${STATION_KEEP:-}
trap 'if [ -n "$keep" ]; then mkdir -p "$keep"; cp -r "$work/shots" "$work/console.log" "$work/differences" "$keep/" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
start=$(date +%s%N)

for program in app/program/fctbench sim/fctbench-sim tests/station/station_keys \
    tests/station/station_probe tests/station/station_runner tests/station/station_compare; do
    if [ ! -x "$build/$program" ]; then
        echo "station: $build/$program is missing: build first (make build)" >&2
        exit 1
    fi
done
echo "station: kernel $release"

# The device state the virtual machine has, given to the simulator: a PC
# has no power controller, no main-board EEPROM on an i2c-dev adapter and
# no FPGA behind the module's plain register window (its DDR status reads
# 0, an acquisition never becomes ready); the kernel has no
# /proc/scsi/usb-storage/ (Debian builds it without SCSI_PROC_FS), so the
# USB check finds no stick.
sim_faults=(power-controller-absent board-eeprom-absent fpga-ddr-bad fpga-acquisition-stalls
    usb-stick-removed)
echo "station: the simulator with ${sim_faults[*]}"
sim_args=()
for fault in "${sim_faults[@]}"; do sim_args+=(--fault "$fault"); done
mkdir -p "$work/shots/sim" "$work/shots/vm"
if ! "$build/sim/fctbench-sim" --headless --seed 1 --root "$work/sim-root" \
    --shots "$work/shots/sim" --script "$script" "${sim_args[@]}" >"$work/sim.log" 2>&1; then
    echo "station: the script failed on the simulator:" >&2
    tail -n 30 "$work/sim.log" >&2
    exit 1
fi

# The guest's file system: busybox, the drivers from Debian's kernel in
# dependency order, mod_lightio built by Kbuild for exactly this kernel,
# the instrument's files as the simulator installs them, and the programs
# with the shared libraries they need.
initramfs=$work/initramfs
mkdir -p "$initramfs"/{bin,dev,proc,sys,tmp,mnt,kmod,usr/bin,lib/modules/2.6.30}
cp /bin/busybox "$initramfs/bin/busybox"
cp "$here/init" "$initramfs/init"
modules_order() {
    local name=$1 file dep
    file=$(modinfo -k "$release" -F filename "$name")
    for dep in $(modinfo -k "$release" -F depends "$name" | tr ',' ' '); do
        modules_order "$dep"
    done
    if ! grep -qx "$(basename "$file" .ko)" "$initramfs/kmod/order" 2>/dev/null; then
        cp "$file" "$initramfs/kmod/"
        basename "$file" .ko >>"$initramfs/kmod/order"
    fi
}
: >"$initramfs/kmod/order"
for module in bochs evdev uinput xhci-pci usb-storage sd_mod virtio_pci virtio_blk vfat \
    nls_cp437 nls_ascii; do
    modules_order "$module"
done
"$root/driver/kbuild-check.sh" --model --out "$work/modules" >"$work/build.log" 2>&1 || {
    cat "$work/build.log"
    exit 1
}
cp "$work/modules/optic_model.ko" "$initramfs/kmod/"
cp "$work/modules/mod_lightio.ko" "$initramfs/lib/modules/2.6.30/"
cp -r "$work/sim-root/app" "$initramfs/app"
for program in app/program/fctbench tests/station/station_keys tests/station/station_probe; do
    cp "$build/$program" "$initramfs/usr/bin/"
    ldd "$build/$program" | grep -o '/[^ ]*' | while read -r lib; do
        mkdir -p "$initramfs$(dirname "$lib")"
        cp -L "$lib" "$initramfs$lib"
    done
done
(cd "$initramfs" && find . | cpio -o -H newc --quiet) | gzip -1 >"$work/initramfs.cpio.gz"
truncate -s 64M "$work/sdcard.img" "$work/usb.img"

accel=(-accel tcg)
mode="software emulation (no KVM)"
slowdown=8
if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
    accel=(-accel kvm -cpu host)
    mode=KVM
    slowdown=2
fi
echo "station: booting in QEMU with $mode, at most $limit s"
status=0
timeout -k 10 "$limit" "$build/tests/station/station_runner" --script "$script" \
    --shots "$work/shots/vm" --font "$work/sim-root/app/fct/font/unicode.fnt" \
    --keys "$work/keys.sock" --probe "$work/probe.sock" --qmp "$work/qmp.sock" \
    --console "$work/console.log" --slowdown "$slowdown" -- \
    qemu-system-x86_64 "${accel[@]}" -m 512M -smp 2 -nodefaults -no-reboot -display none \
    -device VGA,edid=on,xres=800,yres=480 \
    -chardev serial,id=fixture,path=@FIXTURE@ -serial chardev:fixture \
    -chardev "socket,id=keys,path=$work/keys.sock,server=on,wait=off" -serial chardev:keys \
    -chardev "socket,id=probe,path=$work/probe.sock,server=on,wait=off" -serial chardev:probe \
    -chardev "file,id=console,path=$work/console.log" -serial chardev:console \
    -device qemu-xhci -drive "if=none,id=stick,format=raw,file=$work/usb.img" \
    -device usb-storage,drive=stick \
    -drive "if=virtio,format=raw,file=$work/sdcard.img" \
    -qmp "unix:$work/qmp.sock,server=on,wait=off" \
    -kernel "/boot/vmlinuz-$release" -initrd "$work/initramfs.cpio.gz" \
    -append "console=ttyS3 loglevel=4 panic=-1 video=Virtual-1:800x480" \
    </dev/null || status=$?
tr -d '\r' <"$work/console.log" | grep -aE '^(station|kernel log)' || true
# The start-up's console lines in their order, and a kernel log with no
# oops, warning or BUG in it.
console=$(tr -d '\r' <"$work/console.log")
if [ "$status" -eq 0 ] && ! printf '%s\n' "$console" |
    awk '$0 == "OPMTestInit ok" { ok = NR } $0 == "Create window" && ok { found = 1 } END { exit !found }'; then
    echo "station: the console does not show \"OPMTestInit ok\", then \"Create window\"" >&2
    status=1
fi
if [ "$status" -eq 0 ] && printf '%s\n' "$console" | grep -aq '^kernel log: '; then
    echo "station: the kernel logged a fault" >&2
    status=1
fi
if [ "$status" -ne 0 ]; then
    echo "station: the run on the virtual machine failed; the console's last lines:" >&2
    printf '%s\n' "$console" | tail -n 40 >&2
    exit 1
fi

shots=$(cd "$work/shots/vm" && ls -- *.png | sed 's/\.png$//' | grep -v '^failure-line-')
compare=0
"$build/tests/station/station_compare" --masks "$masks" --out "$work/differences" \
    "$work/shots/sim" "$work/shots/vm" $shots || compare=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
printf 'station: took %d.%d s with %s\n' $((elapsed_ms / 1000)) $((elapsed_ms % 1000 / 100)) "$mode"
exit "$compare"
