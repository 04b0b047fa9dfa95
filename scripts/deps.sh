#!/bin/sh
# Installs the Debian packages the build and the tests need: as root it runs apt-get,
# otherwise it prints the line to run.
set -e
PACKAGES="cmake ninja-build g++ clang clang-format clang-tidy libclang-rt-14-dev make pkg-config python3
libncurses-dev libvterm-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
telnet socat systemd tmux file dpkg-dev nasm dosbox
cups cups-client printer-driver-cups-pdf poppler-utils
glusterfs-server glusterfs-client iproute2"
# Installed for the two-machine test, which starts a glusterd of its own: the system's must
# neither start nor be enabled by the install.
SERVICES_NOT_STARTED="glusterd"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # Service starts during the install are refused; a policy of the system's own is kept.
    policy=/usr/sbin/policy-rc.d
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\n# Left by Trevanti'"'"'s scripts/deps.sh while it installs.\nexit 101\n' >"$policy"
        chmod 755 "$policy"
        trap 'rm -f "$policy"' EXIT
    fi
    apt-get update -q >/dev/null
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing >/dev/null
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
    echo "Missing packages; run as root:" >&2
    echo "  apt-get install -y$missing" >&2
    exit 1
fi
