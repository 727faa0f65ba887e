#!/usr/bin/env bash
# Runs in the demo lab's host namespace (started by demo.sh through dravenix-lab).
set -euo pipefail
step() { printf '\n$ %s\n' "$*"; "$@"; }

echo "Host addresses in the lab: $DRAVENIX_LAB_HOST_ADDRESSES"
# The objects a search asks every device: identification string, name,
# hardware address, product code, description, location, node type.
step dravenix broadcast --wait 2 \
  1.3.6.1.4.1.4817.2.3.9.1.1.7.0 1.3.6.1.2.1.1.5.0 1.3.6.1.2.1.2.2.1.6.1 \
  1.3.6.1.4.1.4817.2.4.3.3906.1.3.0 1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.6.0 \
  1.3.6.1.4.1.3906.2.3.4.5.2.6.0
step dravenix get 10.11.0.21 1.3.6.1.2.1.1.5.0 1.3.6.1.2.1.1.6.0 1.3.6.1.2.1.25.3.2.1.3.1
