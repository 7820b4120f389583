#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks it: lintian reports
# no error, the programs are stripped, and the man pages, the copyright file
# and the changelog are in it.
set -euo pipefail
build=$(cd "${1:?usage: check_package.sh BUILD_FOLDER}" && pwd)
command -v lintian >/dev/null || { echo "lintian is not installed (apt-get install lintian)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A package of its own, so that a parallel build or another check keeps its files.
(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/zorvmodbus_*.deb)
dpkg-deb -x "$deb" "$work/root"
status=0
for f in usr/share/doc/zorvmodbus/copyright usr/share/doc/zorvmodbus/changelog.gz \
         usr/share/man/man1/zorvmodbus.1.gz usr/share/man/man1/xqt518nw-sim.1.gz usr/share/man/man1/zorvctl.1.gz; do
  [ -f "$work/root/$f" ] || { echo "missing from the package: /$f"; status=1; }
done
for p in zorvmodbus zorvctl xqt518nw-sim; do
  if file "$work/root/usr/bin/$p" | grep -q "not stripped"; then
    echo "not stripped: /usr/bin/$p"; status=1
  fi
done
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"
report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[ -n "$report" ] && echo "$report"
if grep -q '^E:' <<<"$report"; then
  echo "lintian reports errors"; status=1
fi
exit $status
