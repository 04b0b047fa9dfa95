#!/bin/sh
# Installs the Debian packages the build and the tests need: as root it runs apt-get,
# otherwise it prints the line to run.
set -e
PACKAGES="cmake ninja-build g++ clang clang-format clang-tidy libclang-rt-14-dev make pkg-config python3
libncurses-dev libvterm-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
telnet socat systemd tmux file dpkg-dev nasm dosbox
cups cups-client printer-driver-cups-pdf poppler-utils"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing >/dev/null
else
    echo "Missing packages; run as root:" >&2
    echo "  apt-get install -y$missing" >&2
    exit 1
fi
