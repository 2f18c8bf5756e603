#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the program's own sources: every folder of the
# program and its tools, not the tests, benchmarks or fuzzers. Any warning fails. It reads the
# compile commands of a build folder (build/ unless one is given), which must be built already.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install_missing.sh clang-tidy
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no $build/compile_commands.json; build first (scripts/test.sh)" >&2
  exit 2
fi
report=$(git ls-files '*.cpp' | grep -v -E '^(tests|bench|fuzz)/' |
  xargs -P "$(nproc)" -n 8 clang-tidy -p "$build" --quiet 2>/dev/null || true)
if printf '%s\n' "$report" | grep -q -E '(warning|error):'; then
  printf '%s\n' "$report"
  echo "tidy: clang-tidy found the above" >&2
  exit 1
fi
echo "tidy: no warnings"
