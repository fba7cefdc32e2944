#!/usr/bin/env bash
# Builds mod_lightio.ko with Kbuild against the installed Debian kernel
# headers, warnings as errors, in a scratch copy of the sources (so the
# work tree gets no build products). The headers are those of Debian's
# linux-headers-amd64, not of the running kernel (which may be no Debian
# one): KDIR, if set, overrides.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

find_kdir() {
    local pkg dir
    # the versioned package the metapackage pulls in
    pkg=$(dpkg-query -W -f='${Depends}' linux-headers-amd64 2>/dev/null |
        tr ',' '\n' | sed -n 's/^ *\(linux-headers-[^ ]*-amd64\).*/\1/p' | head -n1 || true)
    if [ -n "$pkg" ] && [ -f "/usr/src/$pkg/Makefile" ]; then
        echo "/usr/src/$pkg"
        return
    fi
    # otherwise the newest amd64 headers installed
    for dir in $(ls -d /usr/src/linux-headers-*-amd64 2>/dev/null | sort -V -r); do
        if [ -f "$dir/Makefile" ]; then
            echo "$dir"
            return
        fi
    done
}

kdir=${KDIR:-$(find_kdir)}
if [ -z "$kdir" ]; then
    echo "kbuild-check: no Debian kernel headers found (package linux-headers-amd64)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/driver" "$root/include" "$work/"
echo "kbuild-check: building mod_lightio.ko against $kdir"
make -C "$work/driver" KDIR="$kdir" KCFLAGS=-Werror
test -f "$work/driver/mod_lightio.ko"
echo "kbuild-check: mod_lightio.ko built with no warnings"
