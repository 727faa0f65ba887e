#!/usr/bin/env bash
# The one version everywhere it shows on Linux:
#   check_versions.sh VERSION DRAVENIX DRAVENIX_SIM DRAVENIX_LAB LIBDRAVENIX_SO
# --version of the three tools, the library's SONAME and its symbol version.
# Also: the simulator's and the lab's --help go to standard output.
set -uo pipefail
version=$1
shift 1
status=0
fail() { echo "check_versions: $*" >&2; status=1; }

for tool in "$1" "$2" "$3"; do
  name=$(basename "$tool")
  got=$("$tool" --version 2>&1)
  [ "$got" = "$name $version" ] || fail "$name --version says '$got', expected '$name $version'"
done

# The programs' usage is asked for, so it goes to standard output.
for tool in "$2" "$3"; do
  name=$(basename "$tool")
  "$tool" --help 2>/dev/null | grep -q "^usage: $name " || fail "$name --help prints no usage on standard output"
  [ -z "$("$tool" --help 2>&1 >/dev/null)" ] || fail "$name --help writes to standard error"
done

lib=$4
soname=$(objdump -p "$lib" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libdravenix.so.0 ] || fail "SONAME is '$soname', expected libdravenix.so.0"
[ "$(basename "$(readlink -f "$lib")")" = "libdravenix.so.$version" ] ||
  fail "$lib does not lead to libdravenix.so.$version"
# Every function the library exports carries the first version node, but for
# the additions of 0.3 (DRAVENIX_0.3: the search statistics, the range
# search and the communities) and the library's own C++ functions the dravenix tool calls
# (DRAVENIX_PRIVATE).
unversioned=$(objdump -T "$lib" |
  awk '$4 == ".text" && $(NF-1) != "DRAVENIX_0" && !($(NF-1) == "DRAVENIX_0.3" && ($NF == "GetLastSearchStats" || $NF == "SearchRanges" || $NF == "SetCommunities")) &&
    !($(NF-1) == "DRAVENIX_PRIVATE" && $NF ~ /^_ZNK?8dravenix/) { print $NF }')
[ -z "$unversioned" ] || fail "exports outside their version nodes: $unversioned"
[ "$(objdump -T "$lib" | awk '$4 == ".text" && $(NF-1) == "DRAVENIX_0.3"' | wc -l)" -eq 3 ] ||
  fail "DRAVENIX_0.3 does not hold exactly GetLastSearchStats, SearchRanges and SetCommunities"
count=$(objdump -T "$lib" | awk '$4 == ".text" && $(NF-1) == "DRAVENIX_0"' | wc -l)
[ "$count" -eq 19 ] || fail "$count exports under DRAVENIX_0, expected the 19 of the Linux build"

[ $status -eq 0 ] && echo "version $version: tools, SONAME libdravenix.so.0, 19 exports under DRAVENIX_0, GetLastSearchStats, SearchRanges and SetCommunities under DRAVENIX_0.3"
exit $status
