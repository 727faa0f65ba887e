#!/usr/bin/env bash
# Installs a Linux build tree under a temporary prefix, moves the prefix (the
# installed files must not depend on where they were put), then builds the
# consumer outside the tree twice, with pkg-config and with find_package, and
# runs both.
#   consumer_linux.sh BUILD_DIR CONSUMER_SOURCE_DIR VERSION
set -euo pipefail
build=$1
source=$2
version=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/dravenix-consumer.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "consumer_linux: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/first" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "install failed"; }
mv "$tmp/first" "$tmp/prefix"
prefix=$tmp/prefix

# What the install put there.
pc=$(find "$prefix" -name dravenix.pc)
[ -n "$pc" ] || fail "no dravenix.pc installed"
libdir=$(dirname "$(dirname "$pc")")
for f in bin/dravenix bin/dravenix-sim bin/dravenix-lab include/dravenix.h share/man/man1/dravenix.1.gz \
         share/man/man1/dravenix-sim.1.gz share/man/man1/dravenix-lab.1.gz share/man/man5/dravenix-scenario.5.gz \
         share/doc/libdravenix-dev/reference.md.gz share/doc/dravenix/cli-json.md.gz \
         share/doc/dravenix/cli-json.schema.json share/doc/dravenix/scenario-format.md.gz; do
  [ -e "$prefix/$f" ] || fail "$f not installed"
done
[ "$(readlink "$libdir/libdravenix.so")" = libdravenix.so.0 ] || fail "libdravenix.so does not lead to libdravenix.so.0"
[ "$(readlink "$libdir/libdravenix.so.0")" = "libdravenix.so.$version" ] ||
  fail "libdravenix.so.0 does not lead to libdravenix.so.$version"
[ -e "$libdir/cmake/Dravenix/DravenixConfig.cmake" ] || fail "no CMake package installed"
[ "$("$prefix/bin/dravenix" --version)" = "dravenix $version" ] || fail "the installed dravenix has another version"

echo "---- pkg-config"
export PKG_CONFIG_PATH=$(dirname "$pc")
[ "$(pkg-config --modversion dravenix)" = "$version" ] || fail "pkg-config gives version $(pkg-config --modversion dravenix)"
flags=$(pkg-config --cflags --libs dravenix)
echo "cc consumer.c $flags"
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -Werror -o "$tmp/consumer-pc" "$source/consumer.c" $flags
LD_LIBRARY_PATH=$libdir "$tmp/consumer-pc"

echo "---- find_package(Dravenix)"
cmake -S "$source" -B "$tmp/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="-Wall -Werror" \
  >"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log" >&2; fail "configuring the consumer failed"; }
cmake --build "$tmp/cmake-build" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log" >&2; fail "building the consumer failed"; }
# The imported target's full path puts the library's folder in the build RPATH.
"$tmp/cmake-build/consumer"
