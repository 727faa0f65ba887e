#!/usr/bin/env bash
# Search scale: `dravenix search --json` in a lab of 1,000, 10,000 and 65,536
# simulated devices on one segment (bench/run_lab_bench.sh tells the rest).
exec "$(dirname "$0")/run_lab_bench.sh" search "$@"
