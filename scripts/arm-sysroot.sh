#!/usr/bin/env bash
# The target libraries of the ARM cross build (libpng and zlib for armel),
# unpacked from Debian's own packages into a sysroot of the project's:
# usage: scripts/arm-sysroot.sh [DIR] (default build/arm-sysroot).
#
# apt-get runs on private package lists for armel only, so the machine's
# architectures, lists and installed packages stay as they are (a foreign
# architecture added to the system breaks on any version skew between the
# two architectures' packages). Quiet when the sysroot is already complete.
set -euo pipefail
cd "$(dirname "$0")/.."

sysroot=$(realpath -m "${1:-build/arm-sysroot}")
packages=(libpng16-16 libpng-dev zlib1g zlib1g-dev)
stamp="$sysroot/.packages"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "${packages[*]}" ] && exit 0

echo "arm-sysroot: fetching ${packages[*]} for armel into $sysroot"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/debs"
apt_options=(
    -q -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
    -o Dir::State::status=/dev/null -o Debug::NoLocking=1
    -o APT::Architecture=armel -o APT::Architectures::=armel
    -o APT::Sandbox::User="$(id -un)"
)
apt-get "${apt_options[@]}" update >"$work/update.log" 2>&1 || {
    cat "$work/update.log" >&2
    exit 1
}
(cd "$work/debs" && apt-get "${apt_options[@]}" download "${packages[@]}") >"$work/download.log" 2>&1 || {
    cat "$work/download.log" >&2
    exit 1
}

rm -rf "$sysroot"
mkdir -p "$sysroot"
for deb in "$work"/debs/*.deb; do
    dpkg-deb -x "$deb" "$sysroot"
done
# One library folder, as on a merged-/usr system, so one search path finds
# every library; links that name an absolute path point into the sysroot.
if [ -d "$sysroot/lib" ]; then
    cp -a "$sysroot/lib/." "$sysroot/usr/lib/"
    rm -rf "$sysroot/lib"
fi
find "$sysroot" -type l | while read -r link; do
    target=$(readlink "$link")
    case $target in
    /lib/*) ln -sfnr "$sysroot/usr$target" "$link" ;;
    /*) ln -sfnr "$sysroot$target" "$link" ;;
    esac
done
echo "${packages[*]}" >"$stamp"
