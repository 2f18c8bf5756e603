#!/usr/bin/env bash
# Builds the Debian packages valdex and valdex-central, checks them with lintian, installs them
# on this machine and tries the installed programs: valdex4 --version, the menu entry, the example
# valdex4.ini, the data folder shared with the group valdex and the systemd units with their
# exposure, then the demo's poll run from a scratch data folder as the package's user valdex, as
# the nightly service runs it (no display), once more with the window module loaded, drawn
# offscreen, once under the service's confinement, taking over from an older copy on the same
# line, and last in a folder shared as /var/lib/valdex is, by an operator of the group valdex and
# then by valdex. Last valdex-central: its configuration, its service (installed off) and its
# exposure, its alerting rules, and its server answering under the service's confinement while
# the database cannot be reached. Run it as root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_missing.sh lintian desktop-file-utils python3 libseccomp2
source scripts/demo_line.sh
confined_run=$PWD/scripts/confined_run.py
service_exposure=$PWD/tests/packaging/service_exposure.sh

mapfile -t debs < <(scripts/package.sh | tail -n 2)
for package in "${debs[@]}"; do
  echo "== $(basename "$package"), $(stat -c %s "$package") bytes"
done

echo "== lintian"
lintian --fail-on error "${debs[@]}"

echo "== apt-get install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "${debs[@]}"
/usr/bin/valdex4 --version
desktop-file-validate /usr/share/applications/valdex4.desktop
grep -qx 'Exec=valdex4 --folder /var/lib/valdex' /usr/share/applications/valdex4.desktop ||
  { echo "the menu entry does not open /var/lib/valdex" >&2; exit 1; }
[ -f /usr/share/doc/valdex/examples/valdex4.ini ] ||
  { echo "the example valdex4.ini is not installed" >&2; exit 1; }
units=/usr/lib/systemd/system
# verify only warns about a setting it cannot read; any word from it fails the check.
verified=$(systemd-analyze verify "$units"/valdex-collect{,@}.{service,timer} \
           "$units"/valdex-central.service 2>&1)
[ -z "$verified" ] || { echo "$verified" >&2; exit 1; }

echo "== the services' exposure (systemd-analyze security, at most 2.0)"
for service in valdex-collect.service valdex-collect@.service; do
  exposure=$(systemd-analyze security --offline=yes "$units/$service" 2>&1 |
             sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  echo "$service: $exposure"
  awk -v exposure="${exposure:-99}" 'BEGIN { exit !(exposure <= 2.0) }' ||
    { echo "$service: exposure ${exposure:-unknown} is above 2.0" >&2; exit 1; }
done
id -nG valdex | grep -qw dialout || { echo "valdex is not in the dialout group" >&2; exit 1; }
[ "$(stat -c %U:%G:%a /var/lib/valdex)" = valdex:valdex:2770 ] ||
  { echo "/var/lib/valdex is $(stat -c %U:%G:%a /var/lib/valdex), not valdex:valdex:2770" >&2
    exit 1; }

# As the nightly service runs it: as valdex, in its groups, with its home, and no display.
as_valdex=(setpriv --reuid=valdex --regid=valdex --init-groups
           env -u DISPLAY -u WAYLAND_DISPLAY HOME=/var/lib/valdex)
data=$(mktemp -d)
shared=$(mktemp -d)
# valdex-central's configuration, for a user of no account.
central_folder=$(mktemp -d)
chmod 0755 "$central_folder"
chown valdex:valdex "$data"
trap 'kill "${simulator:-}" "${older:-}" "${central:-}" 2>/dev/null || true
      wait "${simulator:-}" "${older:-}" "${central:-}" 2>/dev/null || true
      rm -rf "$data" "$shared" "$central_folder"' EXIT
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

# As the service runs it, as far as that goes without systemd as the service manager: its system
# call filter, MemoryDenyWriteExecute and UMask (scripts/confined_run.py), and a /proc that shows
# only valdex's processes (ProtectProc=invisible, ProcSubset=pid). An older copy of valdex, a
# window left open on the same line, must be closed by the takeover through that /proc.
echo "== valdex4 run 1 under the service's confinement, taking over from an older copy"
rm -f ./?.txt error.txt
"${as_valdex[@]}" DISPLAY=:0 QT_QPA_PLATFORM=offscreen /usr/bin/valdex4 >older.out 2>&1 &
older=$!
port=$(sed -n 's/^PORT=\(.*\)\r$/\1/p' valdex4.ini)
holds_port() {
  local fd
  for fd in /proc/"$older"/fd/*; do
    [ "$(readlink "$fd")" = "$port" ] && return 0
  done
  return 1
}
for _ in $(seq 100); do
  holds_port && break
  sleep 0.1
done
# A copy valdex may read: this folder may be closed to it.
confine=$(mktemp --suffix=.py)
install -m 0644 "$confined_run" "$confine"
status=0
timeout 120 unshare --mount --propagation private sh -c \
  'mount -t proc -o hidepid=invisible,subset=pid proc /proc && exec "$@"' sh \
  setpriv --reuid=valdex --regid=valdex --init-groups \
  env -i PATH=/usr/bin:/bin HOME=/var/lib/valdex USER=valdex LOGNAME=valdex \
  QT_QPA_PLATFORM=offscreen /usr/bin/python3 "$confine" "$units/valdex-collect.service" \
  /usr/bin/valdex4 run 1 || status=$?
rm -f "$confine"
# An ended copy stays a zombie until it is waited for.
state=$(sed -n 's/^State:\t\(.\).*/\1/p' "/proc/$older/status" 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = Z ] ||
  { echo "the older copy on the same line still runs" >&2; exit 1; }
wait "$older" || true
check_run "under the confinement" "$status" "TIME OVERLAP"

# As in /var/lib/valdex: an operator of the group valdex (a user of no account of this machine)
# collects from the menu's folder, then the nightly run rewrites every file the operator's run
# made, the archive too.
echo "== a folder shared by an operator of the group valdex and the nightly run"
chown valdex:valdex "$shared"
chmod 2770 "$shared"
install -o valdex -g valdex -m 0660 valdex4.ini "$shared/"
# The simulator's line is valdex's; the operator may use it too.
chmod 0666 "$port"
operator=(setpriv --reuid=4242 --regid=4242 --groups=valdex,dialout
          env -u DISPLAY -u WAYLAND_DISPLAY HOME=/nonexistent)
status=0
timeout 120 "${operator[@]}" QT_QPA_PLATFORM=offscreen /usr/bin/valdex4 --folder "$shared" run 1 ||
  status=$?
(cd "$shared" && check_run "the operator's run" "$status" "TIME OVERLAP")
status=0
(cd "$shared" && timeout 120 "${as_valdex[@]}" QT_QPA_PLATFORM=offscreen /usr/bin/valdex4 run 1) ||
  status=$?
(cd "$shared" && check_run "the nightly run after it" "$status" "TIME OVERLAP")
if grep -q "DATA NOT SAVED" "$shared/error.txt" || [ "$(stat -c %U "$shared/a.txt")" != valdex ]; then
  echo "the nightly run could not rewrite the operator's files:" >&2
  ls -l "$shared" >&2
  exit 1
fi
echo "the files are $(stat -c '%A %U:%G %n' "$shared"/* | paste -sd ' ')"

echo "== valdex-central: its files, its service off, its exposure (OK or better)"
status=0
/usr/bin/valdex-central >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] ||
  { echo "valdex-central without a command ended with status $status, not 2" >&2; exit 1; }
dpkg-query -W -f='${Conffiles}\n' valdex-central | grep -q ' /etc/valdex/central.conf ' ||
  { echo "/etc/valdex/central.conf is not a conffile of valdex-central" >&2; exit 1; }
[ ! -e /etc/systemd/system/multi-user.target.wants/valdex-central.service ] ||
  { echo "the installation enabled valdex-central.service" >&2; exit 1; }
[ -f /usr/share/valdex-central/prometheus/valdex-rules.yml ] ||
  { echo "the Prometheus alerting rules are not installed" >&2; exit 1; }
[ -f /usr/share/valdex-central/nginx/valdex-central ] ||
  { echo "the portal's nginx site is not installed" >&2; exit 1; }
"$service_exposure" "$units/valdex-central.service"

# As the service runs it, as far as that goes without systemd: as a user of no account (as
# DynamicUser= makes one), under its system call filter and MemoryDenyWriteExecute. The database
# refuses every connection; the server must answer all the same and say so.
echo "== valdex-central serve under its service's confinement, without a database"
port=$(python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])')
central_config=$central_folder/central.conf
cat > "$central_config" <<CONFIG
database = postgresql://valdex_central@127.0.0.1:1/counts
port = $port
CONFIG
chmod 0644 "$central_config"
install -m 0644 "$confined_run" "$central_folder/confined_run.py"
setpriv --reuid=61184 --regid=61184 --clear-groups env -i PATH=/usr/bin:/bin \
  /usr/bin/python3 "$central_folder/confined_run.py" "$units/valdex-central.service" \
  /usr/bin/valdex-central --config "$central_config" serve &
central=$!
metrics=""
for _ in $(seq 100); do
  metrics=$(python3 -c 'import sys, urllib.request
print(urllib.request.urlopen(sys.argv[1], timeout=2).read().decode())' \
            "http://127.0.0.1:$port/metrics" 2>/dev/null) && break
  sleep 0.1
done
grep -qx 'valdex_central_database_up 0' <<<"$metrics" ||
  { echo "valdex-central served no valdex_central_database_up 0:" >&2; echo "$metrics" >&2
    exit 1; }
# The portal's log-in page: a worker thread renders it with a fresh token from libsodium.
login=$(python3 -c 'import sys, urllib.request
print(urllib.request.urlopen(sys.argv[1], timeout=5).read().decode())' \
          "http://127.0.0.1:$port/login") ||
  { echo "valdex-central did not serve the portal's log-in page" >&2; exit 1; }
grep -q 'name="csrf" value="[A-Za-z0-9_-]\{43\}"' <<<"$login" ||
  { echo "the log-in page holds no form token:" >&2; echo "$login" >&2; exit 1; }
kill -TERM "$central"
status=0
wait "$central" || status=$?
central=""
[ "$status" -eq 0 ] ||
  { echo "valdex-central serve ended with status $status on SIGTERM, not 0" >&2; exit 1; }
echo "valdex-central answered /metrics and /login and stopped on SIGTERM"
echo "== the installed packages passed"
