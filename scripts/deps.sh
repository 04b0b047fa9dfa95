#!/bin/sh
# Installs the Debian packages a make target needs, and only those: as root it says in one
# line what it is about to install and runs apt-get; otherwise it prints the one command to
# run and fails.
#   scripts/deps.sh TARGET          install what TARGET needs (build, test, demo, ...)
#   scripts/deps.sh --list TARGET   print the packages TARGET needs, one a line
set -e

# Each package and the need it serves, one a line.
#   build    configuring and building: the compiler side, the libraries and nasm for the
#            FOSSIL driver (the tests and the benchmarks are built too)
#   clang    the build with the address and undefined-behaviour sanitizers and the fuzz targets
#   format   the format and layer check
#   tidy     clang-tidy (version 22: it skips the system headers, three times as fast as 14)
#            and clang 22, which makes the tests' precompiled header again for it
#   package  the Debian package
#   tests    what the tests run: CUPS for printing, Debian's telnet client, socat, bc (a
#            door of the guide), systemd,
#            DOSBox, GlusterFS and ip for the two-machine test, lintian, man, clang-tidy
#            for the naming check's own test
PACKAGES="
build cmake
build ninja-build
build g++
build make
build pkg-config
build python3
build libncurses-dev
build libvterm-dev
build googletest
build libgtest-dev
build libgmock-dev
build libbenchmark-dev
build nasm
clang clang
clang libclang-rt-14-dev
format clang-format
format python3
format git
tidy clang-tidy-22
tidy clang-22
package dpkg-dev
package file
tests telnet
tests socat
tests bc
tests systemd
tests dosbox
tests glusterfs-server
tests glusterfs-client
tests iproute2
tests cups
tests cups-client
tests printer-driver-cups-pdf
tests poppler-utils
tests lintian
tests man-db
tests clang-tidy-22
"

# Installed for the two-machine test, which starts a glusterd of its own: the system's must
# neither start nor be enabled by the install.
SERVICES_NOT_STARTED="glusterd"

# The needs of each make target.
needs_of() {
    case "$1" in
    build | install | bench | demo | demo-dropfile | config) echo build ;;
    build-tsan) echo build ;;
    build-sanitize | build-fuzz | fuzz) echo build clang ;;
    check-format) echo format ;;
    tidy) echo build tidy ;;
    package) echo build package ;;
    test-normal | test-tsan) echo build package tests ;;
    test-sanitize | fuzz-smoke) echo build clang package tests ;;
    test) echo build clang format tidy package tests ;;
    *) echo "deps.sh: unknown target $1" >&2; exit 2 ;;
    esac
}

packages_of() {
    needs=$(needs_of "$1")
    echo "$PACKAGES" | while read -r need package; do
        for n in $needs; do
            if [ "$n" = "$need" ]; then echo "$package"; fi
        done
    done | awk '!seen[$0]++'
}

if [ "$1" = --list ]; then
    packages_of "$2"
    exit 0
fi
target="$1"
wanted=$(packages_of "$target")
missing=""
for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
    echo "make $target: installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    # Service starts during the install are refused; a policy of the system's own is kept.
    # (DEPS_POLICY_RC is for the tests of this script, which must not touch the system's.)
    policy=${DEPS_POLICY_RC:-/usr/sbin/policy-rc.d}
    log=$(mktemp)
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\n# Left by Trevanti'"'"'s scripts/deps.sh while it installs.\nexit 101\n' >"$policy"
        chmod 755 "$policy"
        trap 'rm -f "$policy" "$log"' EXIT
    else
        trap 'rm -f "$log"' EXIT
    fi
    # apt-get's own report is shown only when it fails.
    # shellcheck disable=SC2086
    if ! { apt-get update -q && apt-get install -y -q --no-install-recommends $missing; } >"$log" 2>&1; then
        cat "$log" >&2
        exit 1
    fi
    # Should the install have started or enabled one anyway, it is stopped and disabled.
    case "$missing " in
    *" glusterfs-server "*)
        for s in $SERVICES_NOT_STARTED; do
            if [ -d /run/systemd/system ]; then
                systemctl stop "$s" 2>/dev/null || true
                systemctl disable -q "$s" 2>/dev/null || true
            elif [ -x "/etc/init.d/$s" ]; then
                "/etc/init.d/$s" stop >/dev/null 2>&1 || true
                update-rc.d "$s" disable >/dev/null 2>&1 || true
            fi
        done
        ;;
    esac
else
    echo "make $target needs Debian packages that are missing; as root, run:" >&2
    echo "  apt-get install -y --no-install-recommends$missing" >&2
    exit 1
fi
