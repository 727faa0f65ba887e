#!/usr/bin/env bash
# Runs a Win32 test host with its DLL under 32-bit Wine, as a lab's command:
#   dravenix-lab --quiet SCENARIO -- run_in_lab.sh HOST.EXE DLL
# Wine makes its sockets in the namespace where its wineserver starts, so the
# prefix is created and the server started here, in the lab's host namespace,
# and the server is stopped before the lab comes down. The prefix and HOME
# live in a temporary folder that goes with the run. Exit status: the host's;
# 2 when the arguments or the environment are wrong, 124 on the time limit.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: run_in_lab.sh HOST.EXE DLL" >&2
  exit 2
fi
host_exe=$1
dll=$2
if [ -z "${DRAVENIX_LAB_HOST_NS:-}" ]; then
  echo "run_in_lab.sh: not inside a lab (no DRAVENIX_LAB_HOST_NS); Wine must start in the lab's namespace" >&2
  exit 2
fi
for f in "$host_exe" "$dll"; do
  if [ ! -f "$f" ]; then
    echo "run_in_lab.sh: $f not found: build the mingw32 preset first" >&2
    exit 2
  fi
done
for tool in wine wineserver timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "run_in_lab.sh: $tool not found (Debian: wine, wine32:i386)" >&2
    exit 2
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/dravenix-wine.XXXXXX")
export HOME=$tmp/home
export WINEPREFIX=$tmp/prefix
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko install prompts, no menu entries written into HOME.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# No dialogs here: no X server, and none inherited.
unset DISPLAY WAYLAND_DISPLAY

child=""
cleanup() {
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null
  fi
  # Kills this prefix's wineserver and its processes; waits until it is gone.
  wineserver -k >/dev/null 2>&1
  timeout 20 wineserver -w >/dev/null 2>&1
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Runs a command under a time limit in the background, so a signal to this
# script is handled at once rather than after the command.
bounded() {
  local seconds=$1
  shift
  timeout "$seconds" "$@" &
  child=$!
  wait "$child"
  local status=$?
  child=""
  return $status
}

mkdir -p "$HOME" "$tmp/bin"
cp "$host_exe" "$dll" "$tmp/bin/"

# A fresh 32-bit prefix takes a few seconds; its own bound keeps the host's clear.
started=$SECONDS
if ! bounded 120 wineboot --init >/dev/null 2>&1; then
  echo "run_in_lab.sh: creating the Wine prefix failed or timed out" >&2
  exit 2
fi
echo "wine prefix ready in $((SECONDS - started)) s"

cd "$tmp/bin"
bounded 180 wine "./$(basename "$host_exe")"
status=$?
if [ $status -eq 124 ]; then
  echo "run_in_lab.sh: the host did not finish within 180 s" >&2
fi
exit $status
