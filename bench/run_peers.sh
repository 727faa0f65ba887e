#!/usr/bin/env bash
# The peers side by side: `dravenix search --json`, the CUPS snmp backend,
# onesixtyone and a snmpget sweep find the printers of one lab segment.
#
#   bench/run_peers.sh [SIZE...]        (default sizes: 10 100 1000 10000)
#
# One lab per size and answer timing (SIZE simulated printers, read community
# "public"; TIMINGS, default "latency burst": each device answering 1 to 20 ms
# late, seeded, as real devices do, then every answer at once); in it every
# tool runs RUNS times (default 3), interleaved. Prints a Markdown table
# and writes bench/results/peers.md, peers.png and the raw figures
# peers.jsonl, and the table into README.md (RESULTS_DIR picks another folder
# and leaves the README alone). Needs root (the lab makes
# network namespaces); installs the peers from Debian when they are missing
# (cups, onesixtyone, snmp, python3-matplotlib). BUILD_DIR picks the build
# tree (default: the linux preset's build/linux). Every tool runs inside the
# lab's host namespace only. Exit status: 0 when every run ended, 2 when a
# lab failed.
set -euo pipefail
cd "$(dirname "$0")/.."
me=run_peers.sh

if [ "$(id -u)" != 0 ]; then
  echo "$me: run as root: the lab makes network namespaces" >&2
  exit 2
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 100 1000 10000)
for n in "${sizes[@]}"; do
  if ! [[ "$n" =~ ^[0-9]+$ ]] || [ "$n" -lt 1 ] || [ "$n" -gt 65536 ]; then
    echo "$me: a size is a number of devices from 1 to 65536, not '$n'" >&2
    exit 2
  fi
done
runs=${RUNS:-3}
results=${RESULTS_DIR:-bench/results}

# The peers, from Debian. Installing cups starts no print service where
# services cannot start (containers); elsewhere it is the system's own cupsd.
need=()
[ -x /usr/lib/cups/backend/snmp ] || need+=(cups)
command -v onesixtyone >/dev/null || need+=(onesixtyone)
command -v snmpget >/dev/null || need+=(snmp)
# Debian's own Python, which python3-matplotlib serves (not one earlier in PATH).
py=/usr/bin/python3
"$py" -c 'import matplotlib' 2>/dev/null || need+=(python3-matplotlib)
if [ ${#need[@]} -gt 0 ]; then
  echo "$me: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null; }
fi

if [ -z "${BUILD_DIR:-}" ]; then
  build=build/linux
  cmake --preset linux >/dev/null
else
  build=$BUILD_DIR
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target dravenix dravenix-lab dravenix-sim bench_peer_run bench_own_peak >/dev/null
export DRAVENIX_TOOL=$PWD/$build/tools/cli/dravenix DRAVENIX_PEER_RUN=$PWD/$build/bench/bench_peer_run

work=$(mktemp -d /tmp/dravenix-peers-XXXXXX)
trap 'rm -rf "$work"' EXIT
source bench/lab_stop.sh

read -r -a timings <<< "${TIMINGS:-latency burst}"
worst=0
for n in "${sizes[@]}"; do
 for timing in "${timings[@]}"; do
  echo "== $n devices, answers: $timing"
  "$py" bench/run_peers.py scenario "$n" "$work/scenario_$n.json" "$timing"
  "$build/tools/lab/dravenix-lab" --quiet "$work/scenario_$n.json" -- \
    "$py" bench/run_peers.py lab "$n" "$runs" "$work/results.jsonl" "$timing" &
  lab=$!
  if wait "$lab"; then status=0; else status=$?; fi
  # The lab names its namespaces after its process id.
  if ip netns list | grep -q "^drvlab$lab-"; then
    echo "$me: the lab of $n devices left namespaces behind:" >&2
    ip netns list | grep "^drvlab$lab-" >&2
    status=2
  fi
  lab=
  if [ "$status" -ne 0 ]; then
    echo "$me: the lab of $n devices ($timing) failed (status $status)" >&2
    worst=2
  fi
 done
done

[ -s "$work/results.jsonl" ] || { echo "$me: no results" >&2; exit 2; }
mkdir -p "$results"
cp "$work/results.jsonl" "$results/peers.jsonl"
echo
# The README shows the committed figures: its table follows them.
readme=()
[ -z "${RESULTS_DIR:-}" ] && readme=(README.md)
"$py" bench/run_peers.py report "$results/peers.jsonl" "$results/peers.md" "$results/peers.png" "${readme[@]}"
echo "$me: wrote $results/peers.md and $results/peers.png"
exit "$worst"
