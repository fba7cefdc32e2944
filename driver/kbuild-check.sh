#!/usr/bin/env bash
# Builds mod_lightio.ko with Kbuild, warnings as errors, in a scratch copy of
# the sources (so the work tree gets no build products), against the headers
# of exactly the kernel Debian's linux-image-amd64 installs (not of the
# running kernel, which may be no Debian one): KDIR, if set, overrides.
#   kbuild-check.sh [--model] [--out DIR]
# --model builds the kernel test's variant (OPTIC_MODEL=y: the register
# window served by optic_model.ko, built alongside); --out keeps the .ko
# files in DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

model=n
out=
while [ $# -gt 0 ]; do
    case $1 in
    --model) model=y ;;
    --out) out=$2; shift ;;
    *) echo "usage: $0 [--model] [--out DIR]" >&2; exit 2 ;;
    esac
    shift
done

kdir=${KDIR:-/usr/src/linux-headers-$("$root/scripts/debian-kernel.sh")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sim"
cp -r "$root/driver" "$root/include" "$work/"
cp -r "$root/sim/hw" "$root/sim/kmod" "$work/sim/"
echo "kbuild-check: building mod_lightio.ko (OPTIC_MODEL=$model) against $kdir"
make -C "$work/driver" KDIR="$kdir" KCFLAGS=-Werror OPTIC_MODEL=$model -j"${JOBS:-2}"
test -f "$work/driver/mod_lightio.ko"
echo "kbuild-check: mod_lightio.ko built with no warnings"
if [ -n "$out" ]; then
    mkdir -p "$out"
    cp "$work"/driver/*.ko "$out/"
fi
