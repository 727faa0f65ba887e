#!/usr/bin/env bash
# Range search across a router beside onesixtyone and nmap:
#
#   bench/run_range.sh [DEVICES [RATE...]]   (default: 2000 devices; 1000 5000 20000)
#
# RANGE_TOOLS picks the tools (default "dravenix onesixtyone nmap"; the
# memory run at 65,514 devices takes dravenix alone); DRAVENIX_TOOL another
# build of the tool to measure.
# One lab: a /16 behind a router namespace, DEVICES printers spread evenly
# over it (answers 1 to 20 ms late, seeded). Every tool runs inside the lab's
# host namespace only. Writes bench/results/range.jsonl and prints the lines.
# Needs root; installs onesixtyone and nmap from Debian when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
me=run_range.sh
[ "$(id -u)" = 0 ] || { echo "$me: run as root: the lab makes network namespaces" >&2; exit 2; }
devices=${1:-2000}
shift || true
rates=("$@")
[ ${#rates[@]} -gt 0 ] || rates=(1000 5000 20000)
need=()
command -v onesixtyone >/dev/null || need+=(onesixtyone)
command -v nmap >/dev/null || need+=(nmap)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null; }
fi
build=${BUILD_DIR:-build/linux}
cmake --build "$build" --target dravenix dravenix-lab dravenix-sim bench_peer_run >/dev/null
export DRAVENIX_TOOL=${DRAVENIX_TOOL:-$PWD/$build/tools/cli/dravenix} DRAVENIX_PEER_RUN=$PWD/$build/bench/bench_peer_run
results=${RESULTS_DIR:-bench/results}
mkdir -p "$results"
results=$(cd "$results" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 bench/run_range.py scenario "$devices" "$tmp/scenario.json" ${LATENCY:+$LATENCY}
"$build/tools/lab/dravenix-lab" --quiet "$tmp/scenario.json" -- \
  /usr/bin/python3 "$PWD/bench/run_range.py" run "$results/range.jsonl" "${rates[@]}"
