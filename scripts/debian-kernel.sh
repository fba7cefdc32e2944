#!/usr/bin/env bash
# Prints the release of the kernel that Debian's linux-image-amd64 installs
# (e.g. 6.1.0-58-amd64), after checking that its image and its headers of
# exactly that release are both installed: a module built against these
# headers loads into that image.
set -euo pipefail

release=$(dpkg-query -W -f='${Depends}' linux-image-amd64 2>/dev/null |
    tr ',|' '\n\n' | sed -n 's/^ *linux-image-\([^ ]*-amd64\).*/\1/p' | head -n1 || true)
if [ -z "$release" ]; then
    echo "debian-kernel: linux-image-amd64 is not installed (scripts/deps.sh installs it)" >&2
    exit 1
fi
for need in "/boot/vmlinuz-$release" "/usr/src/linux-headers-$release/Makefile"; do
    if [ ! -r "$need" ]; then
        echo "debian-kernel: $need is missing for kernel $release" >&2
        exit 1
    fi
done
echo "$release"
