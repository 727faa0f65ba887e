#!/usr/bin/env bash
# The Windows kit as hosts use it. Installs a mingw32 or mingw64 build tree
# into a kit laid out as the release zip (include, x86 or x64, examples),
# builds
#  - the two example hosts (the console host and the window host app.exe)
#    with MinGW against x86/ or x64/libDravenix.dll.a, and
#  - msvc_host.c with clang for i686- or x86_64-pc-windows-msvc, linked by
#    lld-link against x86/ or x64/Dravenix.lib and a KERNEL32 import library
#    made here,
# then runs both under Wine of the DLL's architecture in a lab
# (consumer_win32_in_lab.sh).
#   consumer_win32.sh MINGW_BUILD_DIR DRAVENIX_LAB VERSION
# Needs root, the MinGW build, MinGW-w64, clang, lld, llvm, wine (wine64 for
# the 64-bit tree) and Xvfb.
set -uo pipefail
mingw=$1
lab=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "consumer_win32: $*" >&2; exit 1; }

dll=$mingw/src/exports/Dravenix.dll
[ -f "$dll" ] || fail "$dll not found: build the mingw32 or mingw64 preset first"
# The architecture from the DLL's PE header (machine field, 4 bytes past the
# signature whose offset is at 0x3c).
at=$(od -An -t u4 -j 60 -N 4 "$dll" | tr -d ' ')
case $(od -An -t x2 -j $((at + 4)) -N 2 "$dll" | tr -d ' ') in
  014c)
    arch=x86 triple=i686-w64-mingw32 msvc_target=i686-pc-windows-msvc dlltool_machine=i386
    panel=_CreateModelessDlg@12 ;;
  8664)
    arch=x64 triple=x86_64-w64-mingw32 msvc_target=x86_64-pc-windows-msvc dlltool_machine=i386:x86-64
    panel=CreateModelessDlg ;;
  *) fail "$dll is neither an i386 nor an x86-64 DLL" ;;
esac
first_tool() { local t; for t in "$@"; do command -v "$t" >/dev/null && { echo "$t"; return; }; done; }
clang=$(first_tool clang-14 clang)
dlltool=$(first_tool llvm-dlltool-14 llvm-dlltool)
lld_link=$(first_tool lld-link lld-link-14)
for t in $triple-gcc $triple-objdump make "$clang" "$dlltool" "$lld_link"; do
  [ -n "$t" ] && command -v "$t" >/dev/null ||
    fail "a tool is missing (Debian: g++-mingw-w64-i686 or g++-mingw-w64-x86-64, make, clang, llvm, lld)"
done
echo "---- the $arch kit"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/dravenix-kit.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
kit=$tmp/kit
cmake --install "$mingw" --prefix "$kit" >/dev/null || fail "installing $mingw failed"
for f in $arch/Dravenix.dll include/dravenix.h include/dravenix_config.h $arch/libDravenix.dll.a $arch/Dravenix.lib \
         $arch/Dravenix.def examples/win32-host/Makefile examples/win32-app/Makefile; do
  [ -f "$kit/$f" ] || fail "the kit lacks $f"
done

echo "---- MinGW: the example host against $arch/libDravenix.dll.a"
make -s -C "$kit/examples/win32-host" CC=$triple-gcc CFLAGS="-O2 -Wall -Wextra -Werror" ||
  fail "the example host did not build"
echo "---- MinGW: the window host (app.exe) against $arch/libDravenix.dll.a"
make -s -C "$kit/examples/win32-app" CC=$triple-gcc CFLAGS="-O2 -Wall -Wextra -Werror" ||
  fail "the window host did not build"

echo "---- clang ($msvc_target) and lld-link: msvc_host.c against $arch/Dravenix.lib"
"$clang" --target=$msvc_target -ffreestanding -fno-builtin -fno-stack-protector -O2 -Wall -Wextra -Werror \
  -I"$kit/include" -c "$here/msvc_host.c" -o "$tmp/msvc_host.obj" || fail "msvc_host.c did not compile"
# kernel32.def names the stdcall symbols of an x86 caller; x86-64 has no
# decoration, so there the names go without it.
if [ "$arch" = x64 ]; then
  sed 's/@[0-9]*$//' "$here/kernel32.def" >"$tmp/kernel32.def"
else
  cp "$here/kernel32.def" "$tmp/kernel32.def"
fi
"$dlltool" -m $dlltool_machine -k -d "$tmp/kernel32.def" -l "$tmp/kernel32.lib" || fail "llvm-dlltool failed"
"$lld_link" -nologo -nodefaultlib -subsystem:console -entry:HostMain -out:"$tmp/msvc_host.exe" \
  "$tmp/msvc_host.obj" "$kit/$arch/Dravenix.lib" "$tmp/kernel32.lib" || fail "lld-link failed"

# Both hosts import by name, not through GetProcAddress.
imports=$($triple-objdump -p "$tmp/msvc_host.exe")
for name in WinsockStart $panel; do
  grep -qE "^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+$name\$" <<<"$imports" ||
    fail "msvc_host.exe does not import $name from Dravenix.dll"
done
grep -qE "[[:space:]]$panel\$" < <($triple-objdump -p "$kit/examples/win32-host/host.exe") ||
  fail "host.exe does not import $panel"
app_imports=$($triple-objdump -p "$kit/examples/win32-app/app.exe")
for name in SetCommunities PrinterSearch SendRecommendedIPSettings; do
  grep -qE "[[:space:]]$name\$" <<<"$app_imports" || fail "app.exe does not import $name"
done

run=$tmp/run
mkdir -p "$run"
cp "$kit/$arch/Dravenix.dll" "$kit/examples/win32-host/host.exe" "$kit/examples/win32-app/app.exe" \
  "$tmp/msvc_host.exe" "$run/"
"$lab" --quiet "$here/scenario.json" -- "$here/consumer_win32_in_lab.sh" "$run" "$version"
