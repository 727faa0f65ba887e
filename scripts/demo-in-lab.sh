#!/usr/bin/env bash
# Runs in the demo lab's host namespace (started by demo.sh through dravenix-lab).
set -euo pipefail
step() { printf '\n$ %s\n' "$*"; "$@"; }

echo "Host addresses in the lab: $DRAVENIX_LAB_HOST_ADDRESSES"
# Every device on both networks; the factory-fresh and link-local ones are marked.
step dravenix search
step dravenix attr 10.22.0.40
# Its exit status is the verdict: 1, the name does not match the device's node name.
step dravenix diagnose lobby-printer DX-410 || echo "(exit status $?)"
# The device still at its factory address gets a free address in 10.11.0.0/24.
address=$(dravenix recommend --json | sed -n 's/.*"ipAddress": "\(.*\)".*/\1/p')
printf '\n$ dravenix recommend   # a free address in the first network: %s\n' "$address"
step dravenix set-ip --mac 02:d7:3a:10:01:92 --ip "$address" --mask 255.255.255.0
step dravenix search --models "DX-150"
