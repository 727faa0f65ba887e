#!/bin/sh
# Runs a command in a network namespace of its own with only loopback up, so
# a test may bind privileged loopback ports and nothing it sends leaves.
# Needs root (or CAP_SYS_ADMIN).
exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
