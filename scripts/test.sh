#!/usr/bin/env bash
# Builds everything and runs the whole test suite. Arguments go to cmake, as with setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)"
