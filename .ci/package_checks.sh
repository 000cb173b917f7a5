#!/usr/bin/env bash
# The checks of what a user installs: the manual page is clean, `cmake --install` puts rk and
# its manual in place and the installed program translates the examples, the Debian package
# builds and installs with apt, and -c output is read back by Python's csv and sqlite3.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make groff-base dpkg-dev file python3 sqlite3 man-db)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" </dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== manual page"
groff -ww -z -man doc/rk.1 2>"$work/groff.err"
if [ -s "$work/groff.err" ]; then
    cat "$work/groff.err"
    exit 1
fi

echo "== install into a temporary prefix"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DRK_TESTS=OFF
cmake --build build-package --parallel
cmake --install build-package --prefix "$work/prefix"
test -x "$work/prefix/bin/rk"
test -f "$work/prefix/share/man/man1/rk.1"
"$work/prefix/bin/rk" --version
bash tests/examples_test.sh "$work/prefix/bin/rk" examples

echo "== Debian package"
rm -f build-package/rekordant_*.deb
(cd build-package && cpack -G DEB)
deb=$(readlink -f build-package/rekordant_*.deb)
dpkg-deb --info "$deb"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" </dev/null
trap 'apt-get remove -y -qq rekordant </dev/null >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
test "$(command -v rk)" = /usr/bin/rk
rk --version
man -w rk
bash tests/examples_test.sh /usr/bin/rk examples

echo "== standard CSV read back by Python's csv and sqlite3"
# Here the readers are installed: a skip is a failure.
bash tests/csv_roundtrip_test.sh /usr/bin/rk
