#!/usr/bin/env bash
# Soak of libdravenix.so inside a lab of bench/scenarios/soak.json:
#
#   bench/run_soak.sh [bench_soak options...]
#
# Defaults: 1,000 searches (about 55 minutes), 1,000 attribute calls and 100
# diagnosis rounds (about 12 minutes); `--searches 100` and the like make a
# shorter run. Needs root (the lab makes network namespaces). BUILD_DIR picks
# the build tree (default build/linux). Exit status: bench_soak's (0 when every
# series stayed flat), 2 when the run could not be made.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" != 0 ]; then
  echo "run_soak.sh: run as root: the lab makes network namespaces" >&2
  exit 2
fi
me=run_soak.sh
source bench/lab_stop.sh

if [ -z "${BUILD_DIR:-}" ]; then
  build=build/linux
  [ -f "$build/CMakeCache.txt" ] || cmake --preset linux >/dev/null
else
  build=$BUILD_DIR
fi
cmake --build "$build" --target bench_soak dravenix-lab dravenix-sim >/dev/null

"$build/tools/lab/dravenix-lab" --quiet bench/scenarios/soak.json -- "$build/bench/bench_soak" "$@" &
lab=$!
if wait "$lab"; then status=0; else status=$?; fi
lab=
exit "$status"
