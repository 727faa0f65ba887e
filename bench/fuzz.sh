#!/usr/bin/env bash
# Runs every libFuzzer target for MINUTES each and prints a table of the
# executions and crashes of each:
#
#   bench/fuzz.sh MINUTES [TARGET...]
#
# Builds the fuzz preset (clang) first. Each target starts from its seeds
# (the same as the bounded ctest runs) and from its corpus of earlier runs in
# build/fuzz/fuzz-corpus/TARGET, which keeps growing. A crash, leak, hang of
# more than 10 s or memory over 2 GiB stops that target's run and leaves the
# input in build/fuzz/fuzz-artifacts/TARGET/; reproduce it with
# `build/fuzz/tests/fuzz/TARGET FILE`. JOBS=2 runs two targets at a time
# (default 1: the machine is shared). Exit status: 0 when no target crashed,
# 1 when one did, 2 when the run could not be made.
set -uo pipefail
cd "$(dirname "$0")/.."

all_targets=(fuzz_decoder fuzz_broadcast fuzz_text fuzz_scenario)
minutes=${1:-}
if ! [[ "$minutes" =~ ^[0-9]+([.][0-9]+)?$ ]] || [ "$minutes" = 0 ]; then
  echo "usage: bench/fuzz.sh MINUTES [TARGET...]   (targets: ${all_targets[*]})" >&2
  exit 2
fi
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
seconds=$(awk -v m="$minutes" 'BEGIN { s = int(m * 60 + 0.5); print (s < 1 ? 1 : s) }')
jobs=${JOBS:-1}

build=build/fuzz
if ! cmake --preset fuzz >/dev/null || ! cmake --build --preset fuzz >/dev/null; then
  echo "fuzz.sh: building the fuzz preset failed (needs clang and libclang-rt-dev)" >&2
  exit 2
fi
bin=$build/tests/fuzz
work=$(mktemp -d "${TMPDIR:-/tmp}/dravenix-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT

write_seeds() {
  local target=$1 dir=$2
  case $target in
    fuzz_decoder) "$bin/fuzz_decoder_seeds" "$dir" ;;
    fuzz_broadcast) "$bin/fuzz_broadcast_seeds" "$dir" ;;
    fuzz_text) cmake -P tests/fuzz/write_text_seeds.cmake "$dir" ;;
    fuzz_scenario) cmake -DSOURCE="$PWD" -P tests/fuzz/write_scenario_seeds.cmake "$dir" ;;
    *) echo "fuzz.sh: unknown target $target" >&2; return 2 ;;
  esac >/dev/null
}

run_one() {
  local target=$1
  local corpus=$build/fuzz-corpus/$target artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$corpus" "$artifacts" "$work/$target"
  write_seeds "$target" "$work/$target/seeds" || return 2
  # -max_total_time bounds the run; the outer timeout bounds a fuzzer that hangs.
  timeout $((seconds + 120)) "$bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$work/$target/seeds" \
    >"$work/$target/log" 2>&1
  echo $? >"$work/$target/status"
}

echo "fuzzing ${targets[*]} for $minutes min each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  [ -x "$bin/$t" ] || { echo "fuzz.sh: $bin/$t not built" >&2; exit 2; }
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

crashed=0
printf '\n| target | seconds | executions | exec/s | corpus | crashes |\n|---|---:|---:|---:|---:|---:|\n'
for t in "${targets[@]}"; do
  log=$work/$t/log
  execs=$(awk '/stat::number_of_executed_units/ { print $NF }' "$log" | tail -n1)
  rate=$(awk '/stat::average_exec_per_sec/ { print $NF }' "$log" | tail -n1)
  units=$(find "$build/fuzz-corpus/$t" -type f | wc -l)
  status=$(cat "$work/$t/status" 2>/dev/null || echo 2)
  # libFuzzer stops at the first finding and names its file "Test unit written to ...".
  crashes=$(grep -c 'Test unit written to' "$log")
  if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes="? (status $status)"; fi
  printf '| %s | %s | %s | %s | %s | %s |\n' "$t" "$seconds" "${execs:-?}" "${rate:-?}" "$units" "$crashes"
  if [ "$crashes" != 0 ]; then
    crashed=1
    echo "  $t: $(grep -m1 -E 'ERROR: |deadly signal|SUMMARY' "$log")" >&2
    grep 'Test unit written to' "$log" | sed 's/^/  /' >&2
  fi
done
exit "$crashed"
