#!/usr/bin/env bash
# The main job: builds Dravenix and shows it at work against a real SNMP
# agent (net-snmp's snmpd) on loopback of a private network namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" != 0 ]; then
  echo "demo.sh: run as root: the demo makes a private network namespace" >&2
  exit 2
fi
bash scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target dravenix >/dev/null
exec tests/support/in_private_netns.sh bash scripts/demo-in-namespace.sh build/linux/tools/cli/dravenix
