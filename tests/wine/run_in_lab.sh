#!/usr/bin/env bash
# Runs a Windows test host with its DLL under Wine, as a lab's command:
#   dravenix-lab --quiet SCENARIO -- run_in_lab.sh HOST.EXE DLL SHOTS_DIR
# Wine makes its sockets in the namespace where its wineserver starts, so the
# prefix is created and the server started here, in the lab's host namespace,
# and the server is stopped before the lab comes down. The prefix and HOME
# live in a temporary folder that goes with the run.
#
# The windows get an Xvfb display of their own, started here too, and a Wine
# desktop of its size (so Wine draws the captions and frames itself: there is
# no window manager). The host asks for screenshots by dropping NAME.req files
# ("NAME LEFT TOP WIDTH HEIGHT") into a folder; this script answers each with
# SHOTS_DIR/NAME.png, taken with ImageMagick's import, and NAME.done.
#
# The host's own PE header picks the Wine: an i386 host runs in a 32-bit
# prefix (WINEARCH=win32), an x86-64 host in a 64-bit one (win64), each a
# fresh prefix of its own.
#
# The host runs six times: in Japanese (ANSI code page 932) for the modal
# list, in Simplified Chinese (936) for the list panel, every window in four
# languages at 96 and 144 dpi (code page 1252) and at 144 dpi in 932, then
# everything in English, which moves the factory device last. Exit status: 0 when every run
# passed; 1 when one failed; 2 when the arguments or the environment are
# wrong; 124 when a run hit its time limit.
#
# While working on it: DRAVENIX_WINE_RUNS="ja zh en" picks runs, and
# DRAVENIX_WINEDEBUG (default -all) is handed to Wine as WINEDEBUG.
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: run_in_lab.sh HOST.EXE DLL SHOTS_DIR" >&2
  exit 2
fi
host_exe=$1
dll=$2
shots_out=$3
if [ -z "${DRAVENIX_LAB_HOST_NS:-}" ]; then
  echo "run_in_lab.sh: not inside a lab (no DRAVENIX_LAB_HOST_NS); Wine must start in the lab's namespace" >&2
  exit 2
fi
for f in "$host_exe" "$dll"; do
  if [ ! -f "$f" ]; then
    echo "run_in_lab.sh: $f not found: build the mingw32 or mingw64 preset first" >&2
    exit 2
  fi
done
for tool in wine wineserver timeout Xvfb import iconv od; do
  if ! command -v "$tool" >/dev/null; then
    echo "run_in_lab.sh: $tool not found (Debian: wine, wine32:i386, wine64, xvfb, imagemagick)" >&2
    exit 2
  fi
done

# The machine field of the PE header: its offset is at 0x3c, the field 4 bytes
# past the "PE\0\0" signature there.
pe_machine() {
  local at
  at=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  [ -n "$at" ] && od -An -t x2 -j $((at + 4)) -N 2 "$1" | tr -d ' '
}
case $(pe_machine "$host_exe") in
  014c) winearch=win32 ;;
  8664) winearch=win64 ;;
  *) echo "run_in_lab.sh: $host_exe is neither an i386 nor an x86-64 Windows program" >&2; exit 2 ;;
esac
if [ "$(pe_machine "$dll")" != "$(pe_machine "$host_exe")" ]; then
  echo "run_in_lab.sh: $dll is not built for the host's machine" >&2
  exit 2
fi
if [ "$winearch" = win64 ] && [ ! -x /usr/lib/wine/wine64 ] && ! command -v wine64 >/dev/null; then
  echo "run_in_lab.sh: 64-bit Wine not found (Debian: wine64)" >&2
  exit 2
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/dravenix-wine.XXXXXX")
export HOME=$tmp/home
export WINEPREFIX=$tmp/prefix
export WINEARCH=$winearch
# Quiet unless asked: DRAVENIX_WINEDEBUG=err+all shows Wine's errors.
export WINEDEBUG=${DRAVENIX_WINEDEBUG:--all}
# No Mono or Gecko install prompts, no menu entries written into HOME.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The only X server is this script's own (below); none inherited.
unset DISPLAY WAYLAND_DISPLAY

child=""
xvfb=""
shooter=""
# Kills this prefix's wineserver and its processes; waits until it is gone.
stop_wine() {
  local began=$SECONDS status
  wineserver -k >/dev/null 2>&1
  timeout 90 wineserver -w >/dev/null 2>&1
  status=$?
  echo "stop_wine: $((SECONDS - began)) s, wait status $status" >>"$tmp/stop.log"
}
cleanup() {
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null
  fi
  stop_wine
  for p in $shooter $xvfb; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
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

# The X server: -displayfd picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "run_in_lab.sh: Xvfb did not start:" >&2
  cat "$tmp/xvfb.log" >&2
  exit 2
fi
export DISPLAY=":$(head -n1 "$tmp/display")"

# A fresh prefix takes a few seconds (a 64-bit one, which also holds the
# 32-bit system, up to half a minute); its own bound keeps the host's clear.
started=$SECONDS
if ! bounded 120 wineboot --init >/dev/null 2>&1; then
  echo "run_in_lab.sh: creating the Wine prefix failed or timed out" >&2
  exit 2
fi
echo "wine prefix ($winearch) ready in $((SECONDS - started)) s"

# Wine's own desktop of the screen's size, and fonts for the Japanese and
# Chinese font names of the dialogs and of Wine's captions in those locales
# (Wine has none of those fonts; these are Debian's).
cat >"$tmp/settings.reg.txt" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"ＭＳ Ｐゴシック"="IPAPGothic"
"宋体"="WenQuanYi Micro Hei"
"細明體"="WenQuanYi Micro Hei"
"MS UI Gothic"="IPAPGothic"
"SimSun"="WenQuanYi Micro Hei"
"PMingLiU"="WenQuanYi Micro Hei"
REG
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$tmp/settings.reg.txt"; } >"$tmp/settings.reg"
if ! bounded 60 wine regedit /S "Z:${tmp//\//\\}\\settings.reg" >/dev/null 2>&1; then
  echo "run_in_lab.sh: could not write the Wine settings" >&2
  exit 2
fi
# Wine's desktop reads them when it starts: start everything afresh.
stop_wine

# Screenshots on request, for as long as this script runs.
requests=$tmp/shots
mkdir -p "$requests" "$shots_out"
rm -f "$shots_out"/*.png
take_shots() {
  local req name x y w h rest
  while :; do
    for req in "$requests"/*.req; do
      [ -e "$req" ] || continue
      read -r name x y w h rest < <(tr -d '\r' <"$req")
      rm -f "$req"
      if [[ "$name" =~ ^[a-z0-9-]+$ && "$x $y $w $h" =~ ^-?[0-9]+\ -?[0-9]+\ [0-9]+\ [0-9]+$ ]] &&
         import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage \
           "$shots_out/$name.png" >>"$tmp/import.log" 2>&1; then
        : >"$requests/$name.done"
      else
        : >"$requests/${name:-unnamed}.fail"
      fi
    done
    sleep 0.1
  done
}
take_shots &
shooter=$!
export DRAVENIX_WINE_SHOTS="Z:${requests//\//\\}"

cd "$tmp/bin"
result=0
run_host() {
  local locale=$1
  shift
  echo "---- wine $(basename "$host_exe") $* (LANG=$locale)"
  # Not a pipeline: this shell keeps waiting in `bounded`, where signals reach it.
  bounded 150 env LANG="$locale" LC_ALL="$locale" wine "./$(basename "$host_exe")" "$@" \
    > >(tee -a "$tmp/host.log")
  local status=$?
  wait $! 2>/dev/null  # the copy into the log, done
  if [ "$status" -eq 124 ]; then
    echo "run_in_lab.sh: the host did not finish within 150 s" >&2
  fi
  if [ "$status" -ne 0 ] && { [ "$result" -eq 0 ] || [ "$status" -eq 124 ]; }; then
    result=$status
  fi
}
started=$SECONDS
# The screen's DPI for the runs that follow: Wine reads it when it starts.
set_dpi() {
  local value
  value=$(printf '%08x' "$1")
  cat >"$tmp/dpi.reg.txt" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:$value

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts]
"LogPixels"=dword:$value
REG
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$tmp/dpi.reg.txt"; } >"$tmp/dpi.reg"
  bounded 60 wine regedit /S "Z:${tmp//\//\\}\\dpi.reg" >/dev/null 2>&1
  stop_wine
}
# DRAVENIX_WINE_RUNS picks runs while working on one of them. The ui runs
# come before en, whose TCP/IP dialog moves the factory device.
default_runs="ja zh ui96 ui144 ui932 en"
for run in ${DRAVENIX_WINE_RUNS:-$default_runs}; do
  case $run in
    ja) run_host ja_JP.UTF-8 ja ;;
    zh) run_host zh_CN.UTF-8 zh ;;
    # Every window in four languages at 96 and 144 dpi in code page 1252,
    # and at 144 dpi in 932 (its screenshots named -cp932).
    ui96) set_dpi 96 && run_host en_US.UTF-8 ui ;;
    ui144) set_dpi 144 && run_host en_US.UTF-8 ui; set_dpi 96 ;;
    ui932) set_dpi 144 && run_host ja_JP.UTF-8 ui -cp932; set_dpi 96 ;;
    # Not in the default runs (each takes a minute): the same checks at the
    # other common scales, run by hand when the layout changes.
    ui120) set_dpi 120 && run_host en_US.UTF-8 ui; set_dpi 96 ;;
    ui192) set_dpi 192 && run_host en_US.UTF-8 ui; set_dpi 96 ;;
    en) run_host en_US.UTF-8 ;;
    *) echo "run_in_lab.sh: unknown run $run" >&2; exit 2 ;;
  esac
done
echo "---- all runs, $((SECONDS - started)) s: $(tr -d '\r' <"$tmp/host.log" | awk '/^[0-9]+ passed, [0-9]+ failed$/ { p += $1; f += $3 } END { printf "%d passed, %d failed", p, f }')"
echo "screenshots: $(cd "$shots_out" && ls *.png 2>/dev/null | tr '\n' ' ')in $shots_out"
[ -s "$tmp/stop.log" ] && cat "$tmp/stop.log"
if [ -s "$tmp/import.log" ]; then
  echo "import said:"
  cat "$tmp/import.log"
fi
exit $result
