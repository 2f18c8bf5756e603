#!/usr/bin/env bash
# A full poll run of valdex4 against the door-unit simulator, in the folder demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh demo
source scripts/demo_line.sh
root=$(pwd)
demo="$root/demo"
mkdir -p "$demo"

trap 'kill "${simulator:-}" 2>/dev/null || true; wait "${simulator:-}" 2>/dev/null || true' EXIT
start_demo_line "$demo" "$root/build/doorsim"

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
echo "Reports window: (cd $demo && ../build/valdex4 --report), where there is a display"
echo
echo "error.txt holds:"
cat "$demo/error.txt"
echo
