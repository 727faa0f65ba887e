#!/usr/bin/env bash
# The test command: installs what is missing, builds every preset and runs
# every test label. Needs root (network namespaces, port 161).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

if [ "$(id -u)" != 0 ]; then
  echo "test.sh: run as root: the interop and lab tests make network namespaces" >&2
  exit 2
fi
bash scripts/install-deps.sh

section() { printf '\n==== %s\n' "$*"; }

section "linux: build (warnings are errors)"
cmake --preset linux -DDRAVENIX_WERROR=ON >/dev/null
cmake --build --preset linux -j "$jobs"

section "linux: all tests but wine (which needs the mingw32 and mingw64 builds)"
ctest --test-dir build/linux -j "$jobs" -LE wine --output-on-failure --no-tests=error

section "asan: build and run the unit tests"
cmake --preset asan -DDRAVENIX_WERROR=ON -DDRAVENIX_BENCH=OFF >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" -L unit --output-on-failure --no-tests=error

section "tsan: the unit tests and the lab tests that search, under ThreadSanitizer"
# About 5 minutes on 2 cores from a cold cache (build), 1.5 minutes of tests.
bash scripts/tsan.sh

section "fuzz: every target from its seeds, bounded"
cmake --preset fuzz -DDRAVENIX_WERROR=ON >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --test-dir build/fuzz -R '^fuzz_' --output-on-failure --no-tests=error

section "mingw32: build Dravenix.dll and check its exports and imports"
cmake --preset mingw32 -DDRAVENIX_WERROR=ON >/dev/null
cmake --build --preset mingw32 -j "$jobs"
# The build checks the DLL after each link; again here, as the DLL may be up to date.
cmake -DDLL=build/mingw32/src/exports/Dravenix.dll -DIMPLIB=build/mingw32/src/exports/libDravenix.dll.a \
  -DOBJDUMP=i686-w64-mingw32-objdump -DARCH=x86 -P cmake/check_dll.cmake

section "mingw64: build the x86-64 Dravenix.dll and check its exports and imports"
# From scratch about 30 s of CPU (100 s on 2 busy cores); the DLL check, a second.
cmake --preset mingw64 -DDRAVENIX_WERROR=ON >/dev/null
cmake --build --preset mingw64 -j "$jobs"
cmake -DDLL=build/mingw64/src/exports/Dravenix.dll -DIMPLIB=build/mingw64/src/exports/libDravenix.dll.a \
  -DOBJDUMP=x86_64-w64-mingw32-objdump -DARCH=x64 -P cmake/check_dll.cmake

section "wine: both Dravenix.dll builds, their test hosts and the kit's hosts under 32- and 64-bit Wine, in labs"
# Verbose: the host's checks, its "N passed, N failed" lines and the screenshots.
# About 4 minutes: each test host 95 to 110 s, each kit's hosts 20 to 30 s.
ctest --test-dir build/linux -L wine -V --no-tests=error

section "done"
