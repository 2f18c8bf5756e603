#!/usr/bin/env bash
# Makes the README's pictures of the reports window, docs/images/report-*.png: the simulator
# plays four door units with four weeks of a store's counts, valdex4 collects them into a
# scratch folder at fixed dates, and the window is drawn offscreen from that archive.
# KEEP_WORK=1 keeps the scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
root=$(pwd)
work=$(mktemp -d)
[ -z "${KEEP_WORK:-}" ] || echo "scratch folder: $work"
trap 'kill "${simulator:-}" 2>/dev/null || true; wait 2>/dev/null || true; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# A unit holds about ten days of hours, each count 0 to 254, so four weeks take three collections, each run with
# the computer's and the units' clocks set to 23:30 of its day. The units were last collected
# at 23:00 on Sunday 1 November 2026; the last collection is on Sunday 29 November.
collections=("2026-11-09 23:30:00" "2026-11-19 23:30:00" "2026-11-29 23:30:00")
since="2026-11-01 23:00"
libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -n 1)

# The scenario of one collection: each unit holds the hours after SINCE up to the hour of NOW.
# The counts have a store's shapes: closed at night, quiet mornings, a lunch peak, a smaller one
# after work, busy Saturdays and a calmer Sunday. Door a is the main entrance, b and c side
# doors; d's sensor died five days before the last collection and has counted nothing since.
# In the last collection door b has lost power for three hours around noon: it holds three
# hours fewer, with a power-out entry where the outage began.
write_scenario() {
  python3 - "$1" "$2" "$3" <<'PY'
import datetime, random, sys
since = datetime.datetime.strptime(sys.argv[1], "%Y-%m-%d %H:%M")
now = datetime.datetime.strptime(sys.argv[2], "%Y-%m-%d %H:%M:%S").replace(minute=0, second=0)
last = sys.argv[3] == "last"
hours = int((now - since).total_seconds() // 3600)
shape = {8: 0.10, 9: 0.25, 10: 0.45, 11: 0.75, 12: 1.00, 13: 0.95, 14: 0.60, 15: 0.55,
         16: 0.65, 17: 0.80, 18: 0.70, 19: 0.45, 20: 0.25}
day_factor = [0.85, 0.80, 0.85, 0.90, 1.05, 1.60, 0.70]
doors = {"a": 120, "b": 70, "c": 45, "d": 55}
dead_from = datetime.datetime(2026, 11, 25)
outage = 3 if last else 0
for door, peak in doors.items():
    held = hours - outage if door == "b" else hours
    counts = []
    for index in range(held):
        # Door b's entries after the power-out entry are the hours after the outage.
        later = door == "b" and outage and index + 1 > held - 11
        moment = since + datetime.timedelta(hours=index + 1 + (outage if later else 0))
        noise = random.Random(f"{door} {moment}").uniform(0.85, 1.15)
        level = shape.get(moment.hour, 0.0) * day_factor[moment.weekday()] * peak
        counts.append(0 if door == "d" and moment >= dead_from else min(254, round(level * noise)))
    line = f"unit {door} hours={held} counts={','.join(map(str, counts))}"
    if door == "b" and outage:
        line += f" power-out={held - 11}"
    print(line)
PY
}

lastdump=$(date -d "$since" +%Y:%m:%d:%H)
printf '%s\r\n' "PORT=$work/line" BAUD=9600 DATA_BITS=8 PARITY=0 STOP_BITS=0 HANDSHAKING=0 \
  TIMEOUT=300 UNITS_FOUND=abcd STORE_HOUR_START=08:00 STORE_HOUR_END=21:00 \
  LOG_NON_STORE_HOUR_ENTRANCE=0 LOG_ERROR=1 LOG_ALL=1 DEBUG_MODE=0 BOX_VER=1 AUTO_EXIT=0 \
  AUTO_EXIT_INT=30 "LAST_DUMP_TIME_A=$lastdump" "LAST_DUMP_TIME_B=$lastdump" \
  "LAST_DUMP_TIME_C=$lastdump" "LAST_DUMP_TIME_D=$lastdump" '#END' >"$work/valdex4.ini"

for now in "${collections[@]}"; do
  kind=$([ "$now" = "${collections[-1]}" ] && echo last || echo earlier)
  write_scenario "$since" "$now" "$kind" >"$work/units.scenario"
  rm -f "$work/doorsim.out"
  "$root/build/doorsim" --scenario "$work/units.scenario" --clock-start "$now" \
    --link "$work/line" >"$work/doorsim.out" 2>"$work/doorsim.log" &
  simulator=$!
  for _ in $(seq 50); do
    [ -s "$work/doorsim.out" ] && break
    sleep 0.1
  done
  [ -s "$work/doorsim.out" ] || { echo "the simulator did not start; see $work/doorsim.log" >&2; exit 1; }
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY LD_PRELOAD="$libfaketime" FAKETIME="@$now" \
    timeout 300 "$root/build/valdex4" screenshots 1)
  kill "$simulator"
  wait "$simulator" || true
  echo "collection of $now: $(tr '\r\n' '  ' <"$work/error.txt")"
  since=$(date -d "$now" '+%Y-%m-%d %H:00')
done

mkdir -p docs/images
(cd "$work" && "$root/build/report-screenshots" "$root/docs/images")
ls -l docs/images/report-*.png
