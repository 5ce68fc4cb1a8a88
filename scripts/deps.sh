#!/usr/bin/env bash
# Installs the Debian packages Kavra builds with, when any is missing.
# Usage: scripts/deps.sh [gui|fuzz]   (gui adds what the desktop program needs to run on screen,
# fuzz clang with libFuzzer and the sanitizer runtimes)
set -euo pipefail
pkgs=(cmake ninja-build g++ git pkg-config nlohmann-json3-dev libcli11-dev libgtest-dev libgmock-dev
      libbenchmark-dev qt6-base-dev qt6-svg-dev libqcustomplot-dev libgl-dev clang-format)
if [ "${1:-}" = gui ]; then pkgs+=(xvfb xauth); fi
if [ "${1:-}" = fuzz ]; then pkgs+=(clang libclang-rt-dev); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
