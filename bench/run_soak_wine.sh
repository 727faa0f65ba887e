#!/usr/bin/env bash
# Soak of Dravenix.dll under 32-bit Wine inside a lab of bench/scenarios/soak.json:
#
#   bench/run_soak_wine.sh [soak host options...]
#
# Defaults: 200 searches (about 11 minutes), 200 attribute calls and 20
# diagnosis rounds, the handle count, threads and memory sampled every 20
# calls; `--searches 20` and the like make a shorter run. Needs root, wine,
# wine32:i386 and Xvfb, and the mingw32 preset built (its Dravenix.dll and
# bench/wine_soak/dravenix_soak_host.exe) beside the linux preset's lab.
# MINGW_DIR and BUILD_DIR pick the build trees. Exit status: the soak host's
# (0 when every series stayed flat), 2 when the run could not be made, 124
# when it hit its time limit (1 hour).
#
# Inside the lab this script runs again (DRAVENIX_LAB_HOST_NS set): Wine makes
# its sockets in the namespace where its wineserver starts, so the prefix is
# made and the server started there, and stopped before the lab comes down.
set -uo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DRAVENIX_LAB_HOST_NS:-}" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "run_soak_wine.sh: run as root: the lab makes network namespaces" >&2
    exit 2
  fi
  build=${BUILD_DIR:-build/linux}
  mingw=${MINGW_DIR:-build/mingw32}
  for f in "$mingw/src/exports/Dravenix.dll" "$mingw/bench/wine_soak/dravenix_soak_host.exe"; do
    if [ ! -f "$f" ]; then
      echo "run_soak_wine.sh: $f not found: build the mingw32 preset first" >&2
      exit 2
    fi
  done
  [ -f "$build/CMakeCache.txt" ] || cmake --preset linux >/dev/null
  cmake --build "$build" --target dravenix-lab dravenix-sim >/dev/null || exit 2
  export DRAVENIX_SOAK_DLL=$PWD/$mingw/src/exports/Dravenix.dll
  export DRAVENIX_SOAK_HOST=$PWD/$mingw/bench/wine_soak/dravenix_soak_host.exe
  "$build/tools/lab/dravenix-lab" --quiet bench/scenarios/soak.json -- "$PWD/bench/run_soak_wine.sh" "$@" &
  lab=$!
  trap 'kill -TERM "$lab" 2>/dev/null; wait "$lab"; exit 130' INT TERM
  wait "$lab"
  exit $?
fi

for tool in wine wineserver timeout Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "run_soak_wine.sh: $tool not found (Debian: wine, wine32:i386, xvfb)" >&2
    exit 2
  fi
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/dravenix-soak-wine.XXXXXX")
export HOME=$tmp/home WINEPREFIX=$tmp/prefix WINEARCH=win32
export WINEDEBUG=${DRAVENIX_WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
child=""
xvfb=""
cleanup() {
  [ -n "$child" ] && kill "$child" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  timeout 20 wineserver -w >/dev/null 2>&1
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# In the background, so that a signal to this script is handled at once.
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
cp "$DRAVENIX_SOAK_DLL" "$DRAVENIX_SOAK_HOST" "$tmp/bin/"
# The DLL's user32 wants a display even when no window opens.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "run_soak_wine.sh: Xvfb did not start" >&2
  exit 2
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
if ! bounded 120 wineboot --init >/dev/null 2>&1; then
  echo "run_soak_wine.sh: creating the Wine prefix failed or timed out" >&2
  exit 2
fi
cd "$tmp/bin"
bounded 3600 wine ./dravenix_soak_host.exe "$@"
status=$?
[ "$status" -eq 124 ] && echo "run_soak_wine.sh: the soak did not finish within an hour" >&2
exit $status
