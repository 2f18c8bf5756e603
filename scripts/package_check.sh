#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it on this machine and tries the
# installed programs: valdex4 --version, the menu entry and the systemd units, then the demo's
# poll run from a scratch data folder as the package's user valdex, as the nightly service runs
# it (no display), and once more with the window module loaded, drawn offscreen. Run it as root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_missing.sh lintian desktop-file-utils
source scripts/demo_line.sh

deb=$(scripts/package.sh | tail -n 1)
echo "== $(basename "$deb"), $(stat -c %s "$deb") bytes"

echo "== lintian"
lintian --fail-on error "$deb"

echo "== apt-get install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$deb"
/usr/bin/valdex4 --version
desktop-file-validate /usr/share/applications/valdex4.desktop
systemd-analyze verify /usr/lib/systemd/system/valdex-collect.{service,timer}
id -nG valdex | grep -qw dialout || { echo "valdex is not in the dialout group" >&2; exit 1; }
[ "$(stat -c %U /var/lib/valdex)" = valdex ] || { echo "/var/lib/valdex is not valdex's" >&2; exit 1; }

# As the nightly service runs it: as valdex, in its groups, with its home, and no display.
as_valdex=(setpriv --reuid=valdex --regid=valdex --init-groups
           env -u DISPLAY -u WAYLAND_DISPLAY HOME=/var/lib/valdex)
data=$(mktemp -d)
chown valdex:valdex "$data"
trap 'kill "${simulator:-}" 2>/dev/null || true; wait "${simulator:-}" 2>/dev/null || true
      rm -rf "$data"' EXIT
start_demo_line "$data" "${as_valdex[@]}" /usr/bin/doorsim
# The operator hands valdex4.ini over to valdex, as the README says, so runs can update it.
chown valdex:valdex "$data/valdex4.ini"
cd "$data"

# A run's exit status, its unit files and its error file.
check_run() {
  local name=$1 status=$2 expected_errors=$3
  echo "$name: exit status $status; error.txt: $(tr -d '\r' < error.txt | paste -sd ' ')"
  [ "$status" -eq 0 ] || { echo "$name: valdex4 ended with status $status" >&2; exit 1; }
  for unit in a b d; do
    head -n 2 "$unit.txt" | grep -q "^UNIT $unit H=" ||
      { echo "$name: $unit.txt was not written" >&2; exit 1; }
  done
  grep -q "$expected_errors" error.txt ||
    { echo "$name: error.txt lacks $expected_errors" >&2; exit 1; }
}

echo "== the nightly run: valdex4 run 1 without a display"
status=0
timeout 120 "${as_valdex[@]}" QT_QPA_PLATFORM=offscreen /usr/bin/valdex4 run 1 || status=$?
check_run "without a display" "$status" "b: TIME GAP"

# The units were collected a moment ago, so every hour they hold overlaps that collection.
echo "== valdex4 run 1 in the window, offscreen"
rm -f ./?.txt error.txt
status=0
timeout 120 "${as_valdex[@]}" DISPLAY=:0 QT_QPA_PLATFORM=offscreen /usr/bin/valdex4 run 1 ||
  status=$?
check_run "in the window" "$status" "TIME OVERLAP"
echo "== the installed package passed"
