#!/usr/bin/env bash
# The Windows kit as hosts use it. Installs a mingw32 build tree into a kit
# laid out as the release zip (bin, include, lib, examples), builds
#  - the example host with MinGW against lib/libDravenix.dll.a, and
#  - msvc_host.c with clang for i686-pc-windows-msvc, linked by lld-link
#    against lib/Dravenix.lib and a KERNEL32 import library made here,
# then runs both under 32-bit Wine in a lab (consumer_win32_in_lab.sh).
#   consumer_win32.sh MINGW32_BUILD_DIR DRAVENIX_LAB VERSION
# Needs root, the mingw32 build, MinGW-w64, clang, lld, llvm, wine and Xvfb.
set -uo pipefail
mingw=$1
lab=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "consumer_win32: $*" >&2; exit 1; }

[ -f "$mingw/src/exports/Dravenix.dll" ] || fail "$mingw/src/exports/Dravenix.dll not found: build the mingw32 preset first"
first_tool() { local t; for t in "$@"; do command -v "$t" >/dev/null && { echo "$t"; return; }; done; }
clang=$(first_tool clang-14 clang)
dlltool=$(first_tool llvm-dlltool-14 llvm-dlltool)
lld_link=$(first_tool lld-link lld-link-14)
for t in i686-w64-mingw32-gcc make "$clang" "$dlltool" "$lld_link"; do
  [ -n "$t" ] && command -v "$t" >/dev/null ||
    fail "a tool is missing (Debian: g++-mingw-w64-i686, make, clang, llvm, lld)"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/dravenix-kit.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
kit=$tmp/kit
cmake --install "$mingw" --prefix "$kit" >/dev/null || fail "installing $mingw failed"
for f in bin/Dravenix.dll include/dravenix.h lib/libDravenix.dll.a lib/Dravenix.lib lib/Dravenix.def \
         examples/win32-host/Makefile; do
  [ -f "$kit/$f" ] || fail "the kit lacks $f"
done

echo "---- MinGW: the example host against lib/libDravenix.dll.a"
make -s -C "$kit/examples/win32-host" CC=i686-w64-mingw32-gcc CFLAGS="-O2 -Wall -Wextra -Werror" ||
  fail "the example host did not build"

echo "---- clang (i686-pc-windows-msvc) and lld-link: msvc_host.c against lib/Dravenix.lib"
"$clang" --target=i686-pc-windows-msvc -ffreestanding -fno-builtin -fno-stack-protector -O2 -Wall -Werror \
  -I"$kit/include" -c "$here/msvc_host.c" -o "$tmp/msvc_host.obj" || fail "msvc_host.c did not compile"
"$dlltool" -m i386 -k -d "$here/kernel32.def" -l "$tmp/kernel32.lib" || fail "llvm-dlltool failed"
"$lld_link" -nologo -nodefaultlib -subsystem:console -entry:HostMain -out:"$tmp/msvc_host.exe" \
  "$tmp/msvc_host.obj" "$kit/lib/Dravenix.lib" "$tmp/kernel32.lib" || fail "lld-link failed"

# Both hosts import by name, not through GetProcAddress.
imports=$(i686-w64-mingw32-objdump -p "$tmp/msvc_host.exe")
for name in WinsockStart _CreateModelessDlg@12; do
  grep -qE "^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+$name\$" <<<"$imports" ||
    fail "msvc_host.exe does not import $name from Dravenix.dll"
done
grep -q "_CreateModelessDlg@12" < <(i686-w64-mingw32-objdump -p "$kit/examples/win32-host/host.exe") ||
  fail "host.exe does not import _CreateModelessDlg@12"

run=$tmp/run
mkdir -p "$run"
cp "$kit/bin/Dravenix.dll" "$kit/examples/win32-host/host.exe" "$tmp/msvc_host.exe" "$run/"
"$lab" --quiet "$here/scenario.json" -- "$here/consumer_win32_in_lab.sh" "$run" "$version"
