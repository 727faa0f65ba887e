#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need, when missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  libsnmp-dev snmpd snmp
  iproute2 procps util-linux iputils-ping
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  python3
  clang libclang-rt-14-dev
  imagemagick fonts-ipafont-gothic fonts-wqy-microhei
  # pysnmp's snmpsimd: the second third-party agent of the interop tests
  snmpsim
  # the CLI lab test validates every --json output against docs/cli-json.schema.json
  python3-jsonschema
)

# Release: lld-link makes Dravenix.lib for Microsoft's linker (mingw32 build);
# llvm-dlltool and make build the Windows consumer hosts; groff renders the man
# pages in their test; scripts/release.sh packs with CPack (dpkg-dev), checks
# with lintian and zips.
release_packages=(lld llvm-14 make dpkg-dev binutils lintian groff-base zip unzip)
packages+=("${release_packages[@]}")

# 32-bit and 64-bit Wine run the two Dravenix.dll builds and their test hosts
# (the wine tests), Xvfb gives dialogs a display (ImageMagick above takes their
# pictures, the two font packages give the Japanese and Chinese dialogs their
# letters). Installed with their recommended libraries, as measured. Debian's
# wine32:i386 and wine64 install side by side (libwine is Multi-Arch: same):
# `wine` starts the 32-bit loader, which hands a 64-bit prefix to wine64, and
# `wineserver` is then wine64's, serving both kinds of prefix.
wine_packages=(wine wine32:i386 wine64 xvfb)

missing_in() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_in "${packages[@]}")
mapfile -t wine_missing < <(missing_in "${wine_packages[@]}")
if [ ${#missing[@]} -gt 0 ] || [ ${#wine_missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  if [ ${#wine_missing[@]} -gt 0 ]; then
    echo "Installing: ${wine_missing[*]}"
    apt-get install -y -qq "${wine_missing[@]}" >/dev/null
  fi
fi

# Installing snmpd may start the system's agent on 127.0.0.1:161; the tests
# run their agents in namespaces of their own, but keep the host quiet too.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet snmpd 2>/dev/null; then
  systemctl stop snmpd || true
fi
