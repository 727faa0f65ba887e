#!/usr/bin/env bash
# The main job: builds Dravenix and shows it at work in the demo lab, a set
# of network namespaces with simulated printers (scenarios/demo.json) that
# the lab builds, uses and removes; nothing leaves the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" != 0 ]; then
  echo "demo.sh: run as root: the demo lab is made of network namespaces" >&2
  exit 2
fi
bash scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target dravenix dravenix-sim dravenix-lab >/dev/null
export PATH="$PWD/build/linux/tools/cli:$PATH"
exec build/linux/tools/lab/dravenix-lab --quiet "${1:-scenarios/demo.json}" -- bash scripts/demo-in-lab.sh
