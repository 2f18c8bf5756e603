#!/usr/bin/env bash
# Writes the seed inputs of the dump fuzzer into fuzz/corpus/counts/ (layout in counts_fuzz.cpp).
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p corpus/counts

head=$'** DUMP DATA **\r\n'
tail='END>'

# Entry lines on day 100 go into $body (kept in a variable: command substitution would eat
# the last line feed).
# v1 "H:C ..." -> version 1 lines; a C of 255 is a power-out entry.
v1() {
  local item line
  body=''
  for item in "$@"; do
    printf -v line '100\t%02d:00\t%03d\r\n' "${item%%:*}" "${item##*:}"
    body+=$line
  done
}
# v2 "H:C[:X] ..." -> version 2 lines; a third field X marks a power-out entry.
v2() {
  local item hour count mark line
  body=''
  for item in "$@"; do
    IFS=: read -r hour count mark <<< "$item"
    printf -v line '100\t%02d:00\t%03d%s\r\n' "$hour" "$count" "${mark:+$'\t'X}"
    body+=$line
  done
}
# little-endian bytes of a number: le <value> <byte count>
le() {
  local value=$1 count=$2 i
  for ((i = 0; i < count; i++)); do
    printf "\\x$(printf '%02x' $(((value >> (8 * i)) & 255)))"
  done
}
# seed <name> <version pick> <absolute 0|1> <slot value> <year - 1970>, with $body
seed() {
  { printf "\\x$(printf '%02x' "$2")"; printf "\\x$(printf '%02x' "$3")"; le "$4" 8; le "$5" 2
    printf '%s%s%s' "$head" "$body" "$tail"; } > "corpus/counts/$1"
}

v1 10:5 11:6 12:7 13:8; seed gap_fill 0 0 2 36
v1 10:5 11:6 12:255 13:8; seed pad_before 0 0 3 36
v1 10:5 11:6 12:255 13:8 14:9; seed merge_around 0 0 -2 36
v1 10:5 11:6 12:7 13:8; seed overlap 0 0 -2 36
v2 10:5 11:17:X 12:8; seed pad_after 3 0 2 36
v1 10:1 11:2 12:255 13:255 14:5 15:6; seed drop_each_adjacent 0 0 -2 36
v1 8:1 9:2 10:255 11:4 12:5 13:6 14:255 15:8; seed merge_each 0 0 -4 36
v1 9:1 10:2 11:255 12:4 13:5 14:255; seed drop_last_merge 0 0 -3 36
v1 10:1 11:2 12:255 13:4 14:255 15:6; seed centre_padded 0 0 5 36
v1 6:1 7:255 8:3 9:4 10:5 11:6 12:7 13:8 14:9 15:255 16:11; seed centre_cut 0 0 -5 36
v1 10:255 11:2 12:3 13:255; seed centre_ends 0 0 3 35
v1 9:1 10:255 11:3 12:255 13:5 14:255 15:7 16:8; seed keep_tail 0 0 -4 36
v2 0:1:X 1:2 2:3:X 3:4 4:255:X; seed keep_tail_v2 3 0 7 35
v1 10:5 11:255 12:7; seed never_dumped 0 1 315576 36
v1 10:255 11:6 12:255; seed future_last_dump 0 1 -500000 36
v1 10:5 11:255 12:7 13:255; seed slots_lowest 0 1 $((-9223372036854775807 - 1)) 36
v1 10:5 11:6; seed slots_highest 0 1 9223372036854775807 36
v1 10:5 24:6; seed format_error 0 0 0 36
v1 10:5 11:6; seed unknown_version 6 0 0 36
body=''; seed too_short 0 0 0 36
hours=()
for ((i = 0; i < 300; i++)); do hours+=("$((i % 24)):$((i % 256))"); done
v1 "${hours[@]}"; seed many_lines 0 0 255 36
