# shellcheck shell=bash
# The demo's door units on a simulated line, for scripts to source.
#
# start_demo_line FOLDER COMMAND...
#   Starts COMMAND (doorsim and any options, perhaps behind a command that runs it as another
#   user) in the background with three units, each last collected 24 hours ago: a is in order,
#   b lost power for three hours (it holds 21 hours with one power-out entry), and d's clock runs
#   7 minutes fast. Sets simulator to its process id; the caller ends it. Writes FOLDER/valdex4.ini
#   for a run against it, in the existing FOLDER.
start_demo_line() {
  local folder=$1
  shift
  rm -f "$folder"/?.txt "$folder/error.txt"
  cat > "$folder/units.scenario" <<'SCENARIO'
unit a hours=24
unit b hours=21 power-out=12 counts=5,9,14,7
unit d hours=24 offset=7
SCENARIO

  "$@" --scenario "$folder/units.scenario" >"$folder/doorsim.out" 2>"$folder/doorsim.log" &
  # shellcheck disable=SC2034 # the caller's to end
  simulator=$!
  for _ in $(seq 50); do
    [ -s "$folder/doorsim.out" ] && break
    sleep 0.1
  done
  local port
  port=$(head -n 1 "$folder/doorsim.out")
  [ -n "$port" ] || { echo "the simulator did not start; see $folder/doorsim.log" >&2; return 1; }

  local since
  since=$(date -d '24 hours ago' +%Y:%m:%d:%H)
  printf '%s\r\n' "PORT=$port" BAUD=9600 DATA_BITS=8 PARITY=0 STOP_BITS=0 HANDSHAKING=0 \
    TIMEOUT=300 UNITS_FOUND=abd STORE_HOUR_START=08:00 STORE_HOUR_END=21:00 \
    LOG_NON_STORE_HOUR_ENTRANCE=0 LOG_ERROR=1 LOG_ALL=1 DEBUG_MODE=0 BOX_VER=1 AUTO_EXIT=0 \
    AUTO_EXIT_INT=30 "LAST_DUMP_TIME_A=$since" "LAST_DUMP_TIME_B=$since" \
    "LAST_DUMP_TIME_D=$since" '#END' >"$folder/valdex4.ini"
}
