#!/bin/sh
# Installs the Debian packages that building (build) or building and testing (test) needs,
# only those that are missing: as root, or through sudo. Without either it prints the one
# apt-get line to run and stops.
#
# usage: scripts/install-deps.sh build|test
set -eu

case "${1:-}" in
build) packages="cmake g++ make" ;;
test) packages="cmake g++ make libgtest-dev tmux python3 sqlite3 parallel python3-distributed postgresql jq" ;;
*)
    echo "usage: $0 build|test" >&2
    exit 2
    ;;
esac

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "Missing packages. Run as root, then try again:" >&2
    echo "  apt-get update && apt-get install -y$missing" >&2
    exit 1
fi
echo "installing:$missing"
# Another apt (an unattended upgrade, say) may hold the dpkg lock or the lock of the package
# lists: apt-get waits for the dpkg lock itself, up to ten minutes, and the update is tried
# again while it fails, every ten seconds for up to ten minutes, rather than failing at once.
wait_for_lock="-o DPkg::Lock::Timeout=600"
tries=0
# shellcheck disable=SC2086
until $as_root env DEBIAN_FRONTEND=noninteractive apt-get $wait_for_lock update -qq; do
    tries=$((tries + 1))
    if [ "$tries" -ge 60 ]; then
        echo "apt-get update still fails after ten minutes" >&2
        exit 1
    fi
    echo "apt-get update failed (another apt may hold its lock): trying again in 10 s" >&2
    sleep 10
done
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get $wait_for_lock install -y -qq $missing </dev/null
