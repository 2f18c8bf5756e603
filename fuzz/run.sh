#!/usr/bin/env bash
# Builds the fuzzers with clang into build-fuzz/ and runs one of them, counts, uri or import, for
# 60 seconds from a copy of its seed corpus in fuzz/corpus/NAME/. Exits non-zero when it finds a
# crash or a broken rule; the input is left in build-fuzz/. Further arguments go to cmake, e.g.
# -DCMAKE_COMPILE_WARNING_AS_ERROR=ON.
#   fuzz/run.sh counts|uri|import [cmake option...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
name=${1:-}
case "$name" in
  counts|uri|import) shift ;;
  *) echo "usage: fuzz/run.sh counts|uri|import [cmake option...]" >&2; exit 2 ;;
esac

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
cp "$root/fuzz/corpus/$name/"* "$corpus/"
"$build/${name}_fuzz" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/$name-" "$corpus"
