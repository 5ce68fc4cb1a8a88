#!/usr/bin/env bash
# Builds the Debian package of Kavra (kavra, kavradesk, kavrabench, examples, documentation,
# desktop entry, icons, the .kvr file type, manual pages and the Python module) into build-package/.
# Usage: scripts/package.sh   → prints the path of the .deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
jobs=$(nproc)
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVRA_BUILD_TESTS=OFF \
      -DKAVRA_WITH_PYTHON=ON -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-package -j "$jobs" >/dev/null
(cd build-package && cpack -G DEB >/dev/null)
ls -1 "$PWD"/build-package/kavra_*.deb | tail -n 1
