#!/usr/bin/env bash
# Builds the Debian package valdex_VERSION_ARCH.deb into build-package/ and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package "$@"
rm -f build-package/valdex_*.deb
(cd build-package && cpack -G DEB > cpack.log 2>&1) || { cat build-package/cpack.log; exit 1; }
ls "$(pwd)"/build-package/valdex_*.deb
