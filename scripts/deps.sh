#!/usr/bin/env bash
# Installs the Debian packages Kavra builds with, when any is missing.
# Usage: scripts/deps.sh [gui] [package] [fuzz]   (gui adds what the desktop program needs to run on
# screen, package what building and checking the Debian package needs, fuzz clang with libFuzzer
# and the sanitizer runtimes)
set -euo pipefail
pkgs=(cmake ninja-build g++ git pkg-config nlohmann-json3-dev libcli11-dev libgtest-dev libgmock-dev
      libbenchmark-dev qt6-base-dev qt6-svg-dev libqcustomplot-dev libgl-dev clang-format
      libopenmpi-dev openmpi-bin python3)
for extra in "$@"; do
  case "$extra" in
    gui) pkgs+=(xvfb xauth) ;;
    package) pkgs+=(dpkg-dev file desktop-file-utils shared-mime-info) ;;
    fuzz) pkgs+=(clang libclang-rt-dev) ;;
  esac
done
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
