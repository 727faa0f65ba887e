#!/usr/bin/env bash
# Search scale: `dravenix search --json` in a lab of 1,000 and 10,000
# simulated devices on one segment, one lab per size, and one table at the end.
#
#   bench/run_search_scale.sh [SIZE...]
#
# Needs root (the lab makes network namespaces). Each SIZE needs
# bench/scenarios/scale_SIZE.json (the scenarios of the broadcast scale
# benchmark). BUILD_DIR picks the build tree (default: the linux preset's
# build/linux), WAIT the seconds the search's broadcast collects (default 2).
# Exit status: 0 when every size met its targets, 1 when one missed them,
# 2 when a run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" != 0 ]; then
  echo "run_search_scale.sh: run as root: the lab makes network namespaces" >&2
  exit 2
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000)
wait_seconds=${WAIT:-2}

outputs=$(mktemp -d /tmp/dravenix-search-scale-XXXXXX)
lab=
trap 'rm -rf "$outputs"' EXIT
# Background commands of a script ignore SIGINT: pass a stop on to the lab
# and wait while it takes its namespaces down.
stop() {
  if [ -n "$lab" ]; then
    kill -TERM "$lab" 2>/dev/null || true
    wait "$lab" 2>/dev/null || true
  fi
  echo "run_search_scale.sh: interrupted" >&2
  exit 130
}
trap stop INT TERM

if [ -z "${BUILD_DIR:-}" ]; then
  build=build/linux
  cmake --preset linux >/dev/null
else
  build=$BUILD_DIR
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target bench_search_scale dravenix dravenix-lab dravenix-sim >/dev/null

worst=0
for n in "${sizes[@]}"; do
  scenario=bench/scenarios/scale_$n.json
  if [ ! -f "$scenario" ]; then
    echo "run_search_scale.sh: no scenario $scenario" >&2
    exit 2
  fi
  echo "== $n devices"
  "$build/tools/lab/dravenix-lab" --quiet "$scenario" -- \
    "$build/bench/bench_search_scale" --devices "$n" --wait "$wait_seconds" \
    --dravenix "$build/tools/cli/dravenix" >"$outputs/$n" 2>&1 &
  lab=$!
  if wait "$lab"; then status=0; else status=$?; fi
  grep -v '^|' "$outputs/$n" | sed '/^$/d'
  # The lab names its namespaces after its process id.
  if ip netns list | grep -q "^drvlab$lab-"; then
    echo "run_search_scale.sh: the lab of $n devices left namespaces behind:" >&2
    ip netns list | grep "^drvlab$lab-" >&2
    status=2
  fi
  lab=
  if [ "$status" -gt 1 ] || ! grep -q "^| $n |" "$outputs/$n"; then
    echo "run_search_scale.sh: the run of $n devices failed (status $status)" >&2
    worst=2
  elif [ "$status" -eq 1 ] && [ "$worst" -lt 1 ]; then
    worst=1
  fi
done

echo
echo "Search scale (dravenix search --json), wait ${wait_seconds} s, $(nproc) CPUs, Linux $(uname -r):"
echo
first=1
for n in "${sizes[@]}"; do
  [ -f "$outputs/$n" ] || continue
  if [ $first = 1 ] && grep -q '^| devices' "$outputs/$n"; then
    grep '^|' "$outputs/$n" | head -n 2
    first=0
  fi
  grep "^| $n |" "$outputs/$n" || true
done
exit "$worst"
