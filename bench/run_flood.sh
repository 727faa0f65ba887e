#!/usr/bin/env bash
# Flood benchmark: a search of 1,000 simulated devices while one more device
# floods answers carrying the search's request id for the whole wait
# (bench/scenarios/flood_1000.json). Prints honest devices found, answers
# dropped and the searching process's peak RSS above its start. Needs root.
# BUILD_DIR picks the build tree (default build/linux). Exit 0 when the
# targets (every device found, at most 64 MiB) are met.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" != 0 ]; then
  echo "run_flood.sh: run as root: the lab makes network namespaces" >&2
  exit 2
fi
build=${BUILD_DIR:-build/linux}
[ -n "${BUILD_DIR:-}" ] || cmake --preset linux >/dev/null
cmake --build "$build" --target bench_flood dravenix-lab dravenix-sim >/dev/null
echo "## Flood (1,000 honest devices, one flooding sender, 2-s search)"
"$build/tools/lab/dravenix-lab" --quiet bench/scenarios/flood_1000.json -- \
  "$build/bench/bench_flood" --devices 1000
