#!/usr/bin/env bash
# Installs the Debian packages the tool needs and builds it into ./build
# (BUILD_DIR, BUILD_TYPE and CMAKE_ARGS change the folder, type and options).
set -euo pipefail
cd "$(dirname "$0")/.."
PACKAGES=(g++ cmake ninja-build ccache qt6-base-dev qt6-serialport-dev qcoro-qt6-dev qt6-tools-dev
          qt6-l10n-tools qt6-tools-dev-tools libgl1-mesa-dev mbpoll fonts-noto-cjk help2man ser2net
          libqcustomplot-dev dpkg-dev file lintian python3-jsonschema tshark)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
# ccache (when present) reuses objects across clones of the tree.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
