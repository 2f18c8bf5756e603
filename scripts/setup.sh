#!/usr/bin/env bash
# Installs the Debian packages a build needs (when missing), then configures and builds it.
# Safe to run again: it only does what is not done yet.
#   scripts/setup.sh demo      valdex4 and the simulator, into build/
#   scripts/setup.sh test      the same with the tests, the fuzzer and the benchmarks, into build/
#   scripts/setup.sh package   what the Debian package holds, into build-package/: Release,
#                              installed under /usr, with Debian's compiler and linker flags
# Further arguments go to cmake, e.g. -DCMAKE_COMPILE_WARNING_AS_ERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
shift $(($# > 0))
program=(cmake g++ make qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libpq-dev qt6-charts-dev
         libqt6opengl6-dev qt6-httpserver-dev qt6-websockets-dev libsodium-dev)
case "$mode" in
  demo)
    packages=("${program[@]}")
    build=build
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF)
    ;;
  test)
    # prometheus brings promtool, man-db man and groff, for the checks of what the packages hold;
    # Chromium, its driver, Selenium and PIL the portal's browser test.
    packages=("${program[@]}" libgtest-dev libgmock-dev faketime clang libclang-rt-14-dev procps
              python3 postgresql xvfb openbox x11-utils xdotool wmctrl prometheus man-db
              chromium chromium-driver python3-selenium python3-pil)
    build=build
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON)
    ;;
  package)
    # dpkg-dev gives the flags and the package's library dependencies, which CPack finds with file.
    packages=("${program[@]}" dpkg-dev file)
    build="build-package"
    ;;
  *)
    echo "usage: scripts/setup.sh demo|test|package [cmake option...]" >&2
    exit 2
    ;;
esac
scripts/install_missing.sh "${packages[@]}"

if [ "$mode" = package ]; then
  # All of Debian's hardening. CMake takes no preprocessor flags of their own, so they go with
  # the compiler's.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)")
  for kind in EXE MODULE; do
    options+=("-DCMAKE_${kind}_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
  done
fi

mkdir -p "$build"
cmake -S . -B "$build" "${options[@]}" "$@" > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)"
