#!/usr/bin/env bash
# Builds the release of the current commit twice and fails unless the Debian
# packages, the Windows zip and SHA256SUMS come out byte for byte the same.
#
# The two builds run from two clones at paths of different lengths, the
# second in another time zone and locale, so that neither a build or source
# path, nor the time, zone or locale of the build can hide in an artefact.
# Only committed work is built (release.sh refuses a dirty tree anyway).
#
#   scripts/check-reproducible.sh [--keep]
# --keep leaves the two trees (and their dist/) in the temporary folder.
# A compiler launcher in CMAKE_C_COMPILER_LAUNCHER / CMAKE_CXX_COMPILER_LAUNCHER
# (ccache) speeds up the first build; the second compiles afresh
# (CCACHE_RECACHE), so that a cached object cannot hide a difference.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

keep=0
for arg in "$@"; do
  case $arg in
    --keep) keep=1 ;;
    *) echo "usage: scripts/check-reproducible.sh [--keep]" >&2; exit 2 ;;
  esac
done
die() { echo "check-reproducible.sh: $*" >&2; exit 1; }

commit=$(git rev-parse HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "check-reproducible.sh: uncommitted changes are not part of the check (commit $commit is)" >&2

tmp=$(mktemp -d "${TMPDIR:-/tmp}/dravenix-repro.XXXXXX")
if [ $keep -eq 0 ]; then
  trap 'rm -rf "$tmp"' EXIT
fi

build() {  # build DIR [ENV...]: clones the commit into DIR and runs the release there
  local dir=$1
  shift
  git clone -q --shared "$root" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  echo "==== release in $dir ($*)"
  if ! (cd "$dir" && env "$@" bash scripts/release.sh >"$dir.log" 2>&1); then
    tail -n 40 "$dir.log" >&2
    die "the release in $dir failed (log: $dir.log)"
  fi
}

build "$tmp/a/dravenix" TZ=UTC LANG=C.UTF-8
build "$tmp/second-build-at-a-longer-path/dravenix" TZ=Asia/Tokyo LANG=C CCACHE_RECACHE=1

a=$tmp/a/dravenix/dist
b=$tmp/second-build-at-a-longer-path/dravenix/dist
names_a=$(cd "$a" && ls)
names_b=$(cd "$b" && ls)
[ "$names_a" = "$names_b" ] || die "the two releases made different files: $(echo $names_a) / $(echo $names_b)"
[ -n "$names_a" ] || die "the releases made no files"

differ=()
for f in $names_a; do
  if cmp -s "$a/$f" "$b/$f"; then
    echo "same: $f ($(sha256sum <"$a/$f" | cut -c1-16))"
  else
    echo "DIFFERENT: $f" >&2
    differ+=("$f")
  fi
done
if [ ${#differ[@]} -gt 0 ]; then
  command -v diffoscope >/dev/null &&
    echo "diffoscope $a/${differ[0]} $b/${differ[0]} shows where (with --keep)" >&2
  die "${#differ[@]} of the artefacts differ between the two builds"
fi
echo "reproducible: the $(echo "$names_a" | wc -w) artefacts of $commit are byte for byte the same"
