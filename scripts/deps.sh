#!/usr/bin/env bash
# Installs the Debian packages the build needs: only those that dpkg does
# not report as installed, and nothing else. Quiet when nothing is missing.
# usage: deps.sh [run]
#   run   only what building and running the simulator takes (make run)
#   (none) everything the tests need too (make test)
set -euo pipefail

# The simulator: compilers, its libraries, and the tools that make the
# instrument's font and bitmaps at build time.
packages=(
    build-essential
    cmake
    ninja-build
    libpng-dev
    libsdl2-dev
    libx11-dev
    nlohmann-json3-dev
    unifont
    librsvg2-bin
    imagemagick
)

# The tests: their frameworks and sanitizer runtimes, the X server and
# input tool of the window test, the kernel, QEMU and busybox of the kernel
# and station tests, the ARM cross compiler and emulator, callgrind, the
# bus trace decoder, and fctreport's libraries, database server, browser
# and chart library's package manager.
if [ "${1:-}" != run ]; then
    packages+=(
        clang
        clang-format
        libclang-rt-14-dev
        googletest
        libgtest-dev
        libgmock-dev
        libbenchmark-dev
        xvfb
        xdotool
        linux-headers-amd64
        linux-image-amd64
        qemu-system-x86
        busybox-static
        cpio
        g++-arm-linux-gnueabi
        qemu-user-static
        valgrind
        sigrok-cli
        libcli11-dev
        libsqlite3-dev
        libpqxx-dev
        postgresql
        chromium
        npm
    )
fi

# What installed packages provide counts as installed: a machine whose
# nodejs comes with its own npm cannot also take Debian's.
provided=" $(dpkg-query -W -f='${db:Status-Status} ${Provides}\n' 2>/dev/null |
    sed -n 's/^installed //p' | tr ',' '\n' | sed 's/(.*//; s/^ *//; s/ *$//' | tr '\n' ' ') "

missing=()
for pkg in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = installed ] || [[ $provided == *" $pkg "* ]] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "deps: missing ${missing[*]} and neither root nor sudo is available" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
