#!/usr/bin/env bash
# Runs the kit's hosts under Wine, as a lab's command (see
# consumer_win32.sh): a 32-bit prefix for an i386 Dravenix.dll, a 64-bit one
# for an x86-64 one. One prefix for both hosts, made here in the lab's host
# namespace, where Wine then makes its sockets; a private Xvfb for the hidden
# windows. Exit status 0 when every host passed.
#   consumer_win32_in_lab.sh RUN_DIR VERSION
set -uo pipefail
run=$1
version=$2
if [ -z "${DRAVENIX_LAB_HOST_NS:-}" ]; then
  echo "consumer_win32_in_lab.sh: not inside a lab; Wine must start in the lab's namespace" >&2
  exit 2
fi
for tool in wine wineserver Xvfb timeout; do
  command -v "$tool" >/dev/null || { echo "consumer_win32_in_lab.sh: $tool not found (Debian: wine, wine32:i386, wine64, xvfb)" >&2; exit 2; }
done

# The prefix's architecture from the DLL's PE header (machine field, 4 bytes
# past the signature whose offset is at 0x3c).
at=$(od -An -t u4 -j 60 -N 4 "$run/Dravenix.dll" | tr -d ' ')
case $(od -An -t x2 -j $((at + 4)) -N 2 "$run/Dravenix.dll" | tr -d ' ') in
  014c) winearch=win32 ;;
  8664) winearch=win64 ;;
  *) echo "consumer_win32_in_lab.sh: $run/Dravenix.dll is neither i386 nor x86-64" >&2; exit 2 ;;
esac

tmp=$(mktemp -d "${TMPDIR:-/tmp}/dravenix-wine-kit.XXXXXX")
export HOME=$tmp/home WINEPREFIX=$tmp/prefix WINEARCH=$winearch WINEDEBUG=${DRAVENIX_WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
xvfb=""
cleanup() {
  wineserver -k >/dev/null 2>&1
  timeout 20 wineserver -w >/dev/null 2>&1
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "consumer_win32_in_lab.sh: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 2; }
export DISPLAY=":$(head -n1 "$tmp/display")"

started=$SECONDS
timeout 120 wineboot --init >/dev/null 2>&1 || { echo "consumer_win32_in_lab.sh: making the Wine prefix failed" >&2; exit 2; }
echo "wine prefix ($winearch) ready in $((SECONDS - started)) s"

cd "$run" || exit 2
status=0
echo "---- wine host.exe WX-100 (MinGW, libDravenix.dll.a)"
timeout 90 wine ./host.exe WX-100 >"$tmp/host.log" 2>&1
code=$?
tr -d '\r' <"$tmp/host.log"
if [ $code -ne 0 ]; then
  echo "consumer_win32_in_lab.sh: host.exe exited with $code" >&2
  status=1
fi
for line in "Dravenix.dll version $version" '1 device(s) of "WX-100": KIT-A at 10.62.0.21' "host: ok"; do
  grep -qF "$line" < <(tr -d '\r' <"$tmp/host.log") || { echo "consumer_win32_in_lab.sh: host.exe did not print: $line" >&2; status=1; }
done

# The window host plays its user: the panel, the modal list, then the
# diagnosis flow. KIT-A answers where it is asked (code 0: nothing to send);
# KIT-C is asked at an address where nothing answers, and the flow moves it.
for args in "WX-100" "WX-300 10.62.0.40"; do
  echo "---- wine app.exe --self-test $args"
  # shellcheck disable=SC2086
  timeout 170 wine ./app.exe --self-test $args >"$tmp/app.log" 2>&1
  code=$?
  tr -d '\r' <"$tmp/app.log"
  if [ $code -ne 0 ] || grep -q "^FAIL" < <(tr -d '\r' <"$tmp/app.log") || ! grep -q "^PASS DoDiagnosis with another read community" < <(tr -d '\r' <"$tmp/app.log"); then
    echo "consumer_win32_in_lab.sh: app.exe --self-test $args exited with $code" >&2
    status=1
  fi
done

echo "---- wine msvc_host.exe (clang + lld-link, Dravenix.lib)"
timeout 60 wine ./msvc_host.exe >"$tmp/msvc.log" 2>&1
code=$?
tr -d '\r' <"$tmp/msvc.log"
if [ $code -ne 0 ] || ! grep -q "msvc host: ok" "$tmp/msvc.log"; then
  echo "consumer_win32_in_lab.sh: msvc_host.exe exited with $code" >&2
  status=1
fi
echo "---- the three hosts, $((SECONDS - started)) s"
exit $status
