#!/usr/bin/env bash
# A full poll run of valdex4 against the door-unit simulator, in the folder demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
root=$(pwd)
demo="$root/demo"
mkdir -p "$demo"
rm -f "$demo"/?.txt "$demo/error.txt"

# Three units, each last collected 24 hours ago: a is in order, b lost power for three hours
# (it holds 21 hours with one power-out entry), and d's clock runs 7 minutes fast.
cat > "$demo/units.scenario" <<'SCENARIO'
unit a hours=24
unit b hours=21 power-out=12 counts=5,9,14,7
unit d hours=24 offset=7
SCENARIO

"$root/build/doorsim" --scenario "$demo/units.scenario" >"$demo/doorsim.out" 2>"$demo/doorsim.log" &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true; wait "$simulator" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -s "$demo/doorsim.out" ] && break
  sleep 0.1
done
port=$(head -n 1 "$demo/doorsim.out")
[ -n "$port" ] || { echo "the simulator did not start; see $demo/doorsim.log" >&2; exit 1; }

since=$(date -d '24 hours ago' +%Y:%m:%d:%H)
printf '%s\r\n' "PORT=$port" BAUD=9600 DATA_BITS=8 PARITY=0 STOP_BITS=0 HANDSHAKING=0 \
  TIMEOUT=300 UNITS_FOUND=abd STORE_HOUR_START=08:00 STORE_HOUR_END=21:00 \
  LOG_NON_STORE_HOUR_ENTRANCE=0 LOG_ERROR=1 LOG_ALL=1 DEBUG_MODE=0 BOX_VER=1 AUTO_EXIT=0 \
  AUTO_EXIT_INT=30 "LAST_DUMP_TIME_A=$since" "LAST_DUMP_TIME_B=$since" \
  "LAST_DUMP_TIME_D=$since" '#END' >"$demo/valdex4.ini"

cd "$demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "valdex4 is running in its window; close it when you are done."
  "$root/build/valdex4"
else
  echo "No display: valdex4 runs without a window and quits after the poll run."
  timeout 300 "$root/build/valdex4" demo 1
fi

echo
echo "Unit files:     $demo/a.txt $demo/b.txt $demo/d.txt"
echo "Error file:     $demo/error.txt"
echo "Activity log:   $demo/log.all"
echo "Configuration:  $demo/valdex4.ini (last-dump times and units found rewritten)"
echo "Count archive:  $demo/counts.sqlite (every saved hour; export it with"
echo "                (cd $demo && ../build/valdex4 --export-csv -))"
echo
echo "error.txt holds:"
cat "$demo/error.txt"
echo
