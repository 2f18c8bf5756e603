#!/usr/bin/env bash
# Builds the dump fuzzer with clang into build-fuzz/ and runs it for 60 seconds from a copy of
# the seed corpus. Exits non-zero when it finds a crash; the crashing input is left in build-fuzz/.
# Its arguments go to cmake, e.g. -DCMAKE_COMPILE_WARNING_AS_ERROR=ON.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

mkdir -p "$build"
# Two test runs may start this at once; one build at a time.
exec 9>"$build/.lock"
flock 9
cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "$@" > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j2
flock -u 9

corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$root/fuzz/corpus/"* "$corpus/"
"$build/counts_fuzz" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/" "$corpus"
