#!/usr/bin/env bash
# Builds a release from a clean tree into dist/:
#   dravenix_<v>-1_<arch>.deb, libdravenix0_<v>-1_<arch>.deb, libdravenix-dev_<v>-1_<arch>.deb
#   Dravenix-<v>-win32.zip  (include/dravenix*.h, examples/, docs/, LICENSE.txt,
#                            THIRD-PARTY-NOTICES.txt, and for each of x86/ and
#                            x64/: Dravenix.dll, libDravenix.dll.a, Dravenix.lib,
#                            Dravenix.def)
#   SHA256SUMS              (of all of them)
# The builds are fresh (build/release/), the Debian packages are checked with
# lintian --pedantic (its findings printed; no errors allowed), and every
# artefact is checked for before the checksums are written: anything missing
# fails the script.
#
# The same commit gives byte-identical files wherever it is built: times come
# from the commit (SOURCE_DATE_EPOCH) in UTC, the zip's entries are in a fixed
# order with fixed times, the import libraries are made from the .def file.
# scripts/check-reproducible.sh builds twice and compares.
#
#   scripts/release.sh [--allow-dirty] [--out DIR] [--work DIR]
# --allow-dirty builds although the work tree has uncommitted changes (for
# trying the script; never for a release). --out and --work choose where the
# artefacts and the builds go (default dist/ and build/release/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

allow_dirty=0
given=()
work=build/release
dist=dist
usage() { echo "usage: scripts/release.sh [--allow-dirty] [--out DIR] [--work DIR]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --allow-dirty) allow_dirty=1 ;;
    --out) [ $# -ge 2 ] || usage; dist=$2; given+=("$2"); shift ;;
    --work) [ $# -ge 2 ] || usage; work=$2; given+=("$2"); shift ;;
    *) usage ;;
  esac
  shift
done

die() { echo "release.sh: $*" >&2; exit 1; }
# reproducible_zip PARENT DIR ZIP: zips PARENT/DIR as DIR/... with every entry
# at SOURCE_DATE_EPOCH, in byte order of the names, without the extra fields
# (owner, other times) and directory entries that would differ between hosts.
reproducible_zip() {
  find "$1/$2" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$1" && find "$2" -type f -print0 | LC_ALL=C sort -z | xargs -0 zip -q -X -D "$3")
}
section() { printf '\n==== %s\n' "$*"; }

for tool in git cmake ninja cpack strings readelf objcopy dpkg-deb dpkg-shlibdeps lintian zip unzip sha256sum i686-w64-mingw32-gcc \
            i686-w64-mingw32-objdump x86_64-w64-mingw32-gcc x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || die "$tool not found: run scripts/install-deps.sh"
done
command -v lld-link >/dev/null || command -v lld-link-14 >/dev/null || die "lld-link not found (Debian: lld)"

if [ -n "$(git status --porcelain --untracked-files=normal)" ]; then
  if [ $allow_dirty -eq 1 ]; then
    echo "release.sh: the work tree has changes; building anyway (--allow-dirty)" >&2
  else
    git status --short >&2
    die "the work tree has changes: commit or stash them (or --allow-dirty to try)"
  fi
fi

version=$(sed -n 's/^project(Dravenix VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no version in the top-level project()"
grep -q "^## $version " CHANGELOG.md || die "CHANGELOG.md has no entry for $version"
# Dates inside the packages follow the commit, so the same commit gives the
# same files; UTC, because zip stores local times; C locale and a fixed umask,
# because sorting and modes would follow the caller's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022
jobs=${DRAVENIX_JOBS:-$(nproc)}

# Both are emptied first: a chosen one must be new or empty.
for d in "${given[@]}"; do
  [ ! -e "$d" ] || [ -z "$(ls -A "$d")" ] || die "$d is not empty"
done
rm -rf "$work" "$dist"
mkdir -p "$work" "$dist"
work=$(cd "$work" && pwd)
dist=$(cd "$dist" && pwd)

section "Linux: build (Release, prefix /usr, Debian's hardening flags)"
# dpkg-buildflags gives Debian's hardening; CMake reads no CPPFLAGS, so those
# go with the compiler flags.
# hardening=+all adds PIE and immediate binding (-z now) to the defaults.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
cmake -S . -B "$work/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DDRAVENIX_BENCH=OFF -DDRAVENIX_WERROR=ON >/dev/null
cmake --build "$work/linux" -j "$jobs"
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS

section "Linux: Debian packages"
(cd "$work/linux" && cpack -G DEB >/dev/null)
debs=()
for package in dravenix libdravenix0 libdravenix-dev; do
  deb=$(find "$work/linux/packages" -maxdepth 1 -name "${package}_${version}-*.deb" | head -n1)
  [ -n "$deb" ] || die "no package $package was made"
  cp "$deb" "$dist/"
  debs+=("$dist/$(basename "$deb")")
done
for deb in "${debs[@]}"; do
  echo "$(basename "$deb"):"
  dpkg-deb -f "$deb" Package Version Depends | sed 's/^/  /'
done
# What each package must carry.
expect_in_deb() {
  local deb=$1
  shift
  local listing path
  listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
  for path in "$@"; do
    grep -qE "^\\.$path\$" <<<"$listing" || die "$(basename "$deb") lacks $path"
  done
}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expect_in_deb "${debs[0]}" /usr/bin/dravenix /usr/bin/dravenix-sim /usr/bin/dravenix-lab \
  /usr/share/man/man1/dravenix.1.gz /usr/share/man/man1/dravenix-sim.1.gz /usr/share/man/man1/dravenix-lab.1.gz \
  /usr/share/man/man5/dravenix-scenario.5.gz /usr/share/doc/dravenix/copyright \
  /usr/share/doc/dravenix/cli-json.md.gz /usr/share/doc/dravenix/cli-json.schema.json \
  /usr/share/doc/dravenix/scenario-format.md.gz
expect_in_deb "${debs[1]}" "/usr/lib/$multiarch/libdravenix.so.$version" "/usr/lib/$multiarch/libdravenix.so.0" \
  /usr/share/doc/libdravenix0/copyright
expect_in_deb "${debs[2]}" /usr/include/dravenix.h "/usr/lib/$multiarch/libdravenix.so" \
  "/usr/lib/$multiarch/pkgconfig/dravenix.pc" "/usr/lib/$multiarch/cmake/Dravenix/DravenixConfig.cmake" \
  /usr/share/doc/libdravenix-dev/reference.md.gz /usr/share/doc/libdravenix-dev/reference/GetNumOfDevice.md \
  /usr/share/doc/libdravenix-dev/copyright
# What the packages say of each other and of the system.
control() { dpkg-deb -f "$1" "$2"; }
[[ "$(control "${debs[0]}" Depends)" == *"libdravenix0 (= $version-"* ]] || die "dravenix does not depend on this libdravenix0"
[[ "$(control "${debs[0]}" Depends)" == *procps* ]] || die "dravenix does not depend on procps"
for deb in "${debs[1]}" "${debs[2]}"; do
  [ "$(control "$deb" Multi-Arch)" = same ] || die "$(basename "$deb") is not Multi-Arch: same"
done
# (Listings are read whole first: grep -q leaving early would end the writer
# with SIGPIPE, which pipefail counts as a failure.)
ctrl=$(dpkg-deb --ctrl-tarfile "${debs[1]}" | tar -t)
grep -qx './symbols' <<<"$ctrl" || die "libdravenix0 has no symbols file"
! grep -qE '^\./(postinst|postrm)$' <<<"$ctrl" || die "libdravenix0 calls ldconfig itself beside the trigger"
unpacked=$work/dravenix-deb
dpkg-deb -x "${debs[0]}" "$unpacked"
needed=$(readelf -d "$unpacked/usr/bin/dravenix")
grep -q 'NEEDED.*\[libdravenix\.so\.0\]' <<<"$needed" ||
  die "the packaged dravenix does not run on libdravenix.so.0"
rm -rf "$unpacked"

section "Linux: lintian --pedantic (every finding shown; errors fail the release)"
lintian --pedantic --display-info --show-overrides --fail-on error "${debs[@]}" || die "lintian reports errors"

section "Windows: build Dravenix.dll and its import libraries (MinGW-w64, Release; x86 and x64)"
for arch in mingw32 mingw64; do
  cmake -S . -B "$work/$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDRAVENIX_WERROR=ON >/dev/null
  cmake --build "$work/$arch" -j "$jobs"
done

section "Windows: Dravenix-$version-win32.zip"
kitname=Dravenix-$version-win32
kit=$work/$kitname
# Both trees into one kit: each fills its own folder, x86/ or x64/.
cmake --install "$work/mingw32" --prefix "$kit" >/dev/null
cmake --install "$work/mingw64" --prefix "$kit" >/dev/null
required=(include/dravenix.h
          x86/Dravenix.dll x86/libDravenix.dll.a x86/Dravenix.lib x86/Dravenix.def
          x64/Dravenix.dll x64/libDravenix.dll.a x64/Dravenix.lib x64/Dravenix.def
          examples/win32-host/host.c examples/win32-host/Makefile examples/win32-host/CMakeLists.txt
          examples/win32-app/app.c examples/win32-app/app.rc examples/win32-app/resource.h
          examples/win32-app/Makefile examples/win32-app/CMakeLists.txt include/dravenix_config.h
          docs/reference.md docs/reference/GetNumOfDevice.md docs/reference/threads-and-lifetime.md
          docs/reference/SetCommunities.md
          docs/CHANGELOG.md README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
for f in "${required[@]}"; do
  [ -s "$kit/$f" ] || die "the kit lacks $f"
done
# Each DLL is of its folder's architecture and carries this version; each
# import library for Microsoft's linker gives the panel exports the names
# such a caller refers to (decorated on x86 only). Outputs are read whole
# before grep -q (see above).
cmake -DDLL="$kit/x86/Dravenix.dll" -DOBJDUMP=i686-w64-mingw32-objdump -DARCH=x86 -P cmake/check_dll.cmake
cmake -DDLL="$kit/x64/Dravenix.dll" -DOBJDUMP=x86_64-w64-mingw32-objdump -DARCH=x64 -P cmake/check_dll.cmake
for arch in x86 x64; do
  dllstrings=$(strings -el "$kit/$arch/Dravenix.dll")
  grep -qx "$version" <<<"$dllstrings" || die "$arch/Dravenix.dll carries no version $version"
done
grep -qa "__imp__CreateModelessDlg@12" "$kit/x86/Dravenix.lib" || die "x86/Dravenix.lib lacks __imp__CreateModelessDlg@12"
grep -qa "__imp_CreateModelessDlg" "$kit/x64/Dravenix.lib" || die "x64/Dravenix.lib lacks __imp_CreateModelessDlg"
if grep -qa "CreateModelessDlg@" "$kit/x64/Dravenix.lib"; then die "x64/Dravenix.lib has a decorated panel name"; fi
reproducible_zip "$work" "$kitname" "$dist/$kitname.zip"
for f in "${required[@]}"; do
  unzip -l "$dist/$kitname.zip" "$kitname/$f" >/dev/null || die "the zip lacks $kitname/$f"
done

section "Checksums"
(cd "$dist" && sha256sum -- *.deb "$kitname.zip" > SHA256SUMS && sha256sum -c --quiet SHA256SUMS)
artefacts=("${debs[@]}" "$dist/$kitname.zip" "$dist/SHA256SUMS")
for f in "${artefacts[@]}"; do
  [ -s "$f" ] || die "$f is missing or empty"
done
ls -l "$dist"
echo "release $version: ${#artefacts[@]} files in $dist/"
