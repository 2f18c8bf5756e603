#!/usr/bin/env bash
# Makes the README's pictures of head office's portal, docs/images/portal-*.png: a chain of six
# stores forwards five weeks of hours through the real forwarder to a PostgreSQL server of its
# own, valdex-central serves it, and headless Chromium takes Stores, Store, Compare and Health
# at 1280x800 as the head-office account sees them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake --build build --target portal_chain valdex-central -j"$(nproc)"
/usr/bin/python3 tests/portal/portal_browser_test.py "$(pwd)/build/portal_chain" \
  "$(pwd)/build/valdex-central" --pictures "$(pwd)/docs/images"
