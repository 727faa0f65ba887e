#!/usr/bin/env bash
# ThreadSanitizer over the code that runs threads: the unit tests, and the lab
# tests that run searches and the dialogs' logic. Needs root (namespaces).
# Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

if [ "$(id -u)" != 0 ]; then
  echo "tsan.sh: run as root: the lab tests make network namespaces" >&2
  exit 2
fi

labs='^lab_(dialog_search|dialog_search_two|dialog_search_silent|flood_test|discovery_test)$'
cmake --preset tsan -DDRAVENIX_WERROR=ON -DDRAVENIX_BENCH=OFF >/dev/null
cmake --build --preset tsan -j "$jobs"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
ctest --test-dir build/tsan -j "$jobs" -L unit -E '^fuzz_' --output-on-failure --no-tests=error
ctest --test-dir build/tsan -R "$labs" --output-on-failure --no-tests=error
