#!/usr/bin/env bash
# One lab benchmark at several sizes: one lab per size, one table at the end.
#
#   bench/run_lab_bench.sh broadcast|search [SIZE...]
#
# broadcast: one search broadcast answered by SIZE devices (bench_broadcast_scale);
# search: `dravenix search --json` in a lab of SIZE devices (bench_search_scale).
# Needs root (the lab makes network namespaces). Each SIZE needs
# bench/scenarios/scale_SIZE.json. BUILD_DIR picks the build tree (default:
# the linux preset's build/linux), WAIT the seconds the broadcast collects
# (default 2). Exit status: 0 when every size met its targets, 1 when one
# missed them, 2 when a run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-}
shift || true
case "$kind" in
  broadcast)
    me=run_broadcast_scale.sh; bench=bench_broadcast_scale; targets=(); default_sizes=(100 1000 10000)
    title="Broadcast scale" ;;
  search)
    me=run_search_scale.sh; bench=bench_search_scale; targets=(dravenix); default_sizes=(1000 10000 65536)
    title="Search scale (dravenix search --json)" ;;
  *)
    echo "usage: bench/run_lab_bench.sh broadcast|search [SIZE...]" >&2
    exit 2 ;;
esac

if [ "$(id -u)" != 0 ]; then
  echo "$me: run as root: the lab makes network namespaces" >&2
  exit 2
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=("${default_sizes[@]}")
wait_seconds=${WAIT:-2}

outputs=$(mktemp -d "/tmp/dravenix-$kind-scale-XXXXXX")
trap 'rm -rf "$outputs"' EXIT
source bench/lab_stop.sh

if [ -z "${BUILD_DIR:-}" ]; then
  build=build/linux
  cmake --preset linux >/dev/null
else
  build=$BUILD_DIR
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target "$bench" "${targets[@]}" dravenix-lab dravenix-sim >/dev/null

extra=()
[ "$kind" = search ] && extra=(--dravenix "$build/tools/cli/dravenix")

worst=0
for n in "${sizes[@]}"; do
  scenario=bench/scenarios/scale_$n.json
  if [ ! -f "$scenario" ]; then
    echo "$me: no scenario $scenario" >&2
    exit 2
  fi
  echo "== $n devices"
  "$build/tools/lab/dravenix-lab" --quiet "$scenario" -- \
    "$build/bench/$bench" --devices "$n" --wait "$wait_seconds" "${extra[@]}" >"$outputs/$n" 2>&1 &
  lab=$!
  if wait "$lab"; then status=0; else status=$?; fi
  grep -v '^|' "$outputs/$n" | sed '/^$/d'
  # The lab names its namespaces after its process id.
  if ip netns list | grep -q "^drvlab$lab-"; then
    echo "$me: the lab of $n devices left namespaces behind:" >&2
    ip netns list | grep "^drvlab$lab-" >&2
    status=2
  fi
  lab=
  if [ "$status" -gt 1 ] || ! grep -q "^| $n |" "$outputs/$n"; then
    echo "$me: the run of $n devices failed (status $status)" >&2
    worst=2
  elif [ "$status" -eq 1 ] && [ "$worst" -lt 1 ]; then
    worst=1
  fi
done

echo
echo "$title, wait ${wait_seconds} s, $(nproc) CPUs, Linux $(uname -r):"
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
