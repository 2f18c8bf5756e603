#!/usr/bin/env bash
# Makes the README's pictures of valdex4's windows, docs/images/main-window.png, settings.png
# and first-start.png: valdex4 on a desktop of its own (Xvfb and openbox) at a fixed date, its
# main window after a poll run against the simulator, the settings sheet, and the first-start
# box; each window is taken with its frame by xwd. scripts/window_screenshots.py does the work.
# BUILD_DIR=DIR takes valdex4 and doorsim from a build of your own, used as it is; without it
# they are built into build/. KEEP_WORK=1 keeps the scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${BUILD_DIR:-}" ]; then
  scripts/setup.sh test
fi
scripts/install_missing.sh x11-apps netpbm
python3 scripts/window_screenshots.py --build "${BUILD_DIR:-build}" --images docs/images
ls -l docs/images/main-window.png docs/images/settings.png docs/images/first-start.png
