#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need: only those that
# dpkg does not report as installed, and nothing else. Quiet when nothing is
# missing.
set -euo pipefail

packages=(
    build-essential
    cmake
    ninja-build
    clang
    clang-format
    libclang-rt-14-dev
    googletest
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    libpng-dev
    libsdl2-dev
    xvfb
    xdotool
    libx11-dev
    unifont
    librsvg2-bin
    imagemagick
    linux-headers-amd64
    linux-image-amd64
    qemu-system-x86
    busybox-static
    cpio
    g++-arm-linux-gnueabi
    qemu-user-static
    valgrind
    libcli11-dev
    nlohmann-json3-dev
    libsqlite3-dev
    libpqxx-dev
    postgresql
    chromium
    npm
)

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
