#!/usr/bin/env bash
# Builds the Debian packages valdex_VERSION_ARCH.deb and valdex-central_VERSION_ARCH.deb into
# build-package/ and prints their paths, one a line, valdex's first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package "$@"
packages=(valdex valdex-central)
for package in "${packages[@]}"; do
  rm -f build-package/"${package}"_*.deb
done
(cd build-package && cpack -G DEB > cpack.log 2>&1) || { cat build-package/cpack.log; exit 1; }
for package in "${packages[@]}"; do
  ls "$(pwd)"/build-package/"${package}"_*.deb
done
