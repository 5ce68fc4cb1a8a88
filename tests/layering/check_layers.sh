#!/usr/bin/env bash
# scripts/check-layers.py on small trees: it passes a sound one and names each fault of a broken one
# (an include up a layer, one sideways, Qt below the widgets, a cycle between two classes).
# Usage: check_layers.sh SCRIPT
set -euo pipefail
script=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$tree"/{core,he,ro,document,widgets,app}
echo '#pragma once' >"$tree/core/Path.h"
printf '#pragma once\n#include "core/Path.h"\n' >"$tree/he/Model.h"
printf '#pragma once\n#include "core/Path.h"\n' >"$tree/ro/Model.h"
printf '#include "he/Model.h"\n#include <vector>\n' >"$tree/document/Doc.cpp"
printf '#include "document/Doc.h"\n#include <QWidget>\n' >"$tree/widgets/Grid.cpp"
echo '#pragma once' >"$tree/document/Doc.h"
printf '#include "app/Main.h"\n#include "widgets/Grid.h"\n' >"$tree/app/Main.cpp"
echo '#pragma once' >"$tree/app/Main.h"
out=$(python3 "$script" --root "$tree" 2>&1) || fail "a sound tree was refused: $out"

printf '#pragma once\n#include "document/Doc.h"\n' >"$tree/core/Path.h"  # up
printf '#pragma once\n#include "ro/Model.h"\n' >"$tree/he/Model.h"        # sideways
printf '#include <QString>\n' >"$tree/document/Qt.cpp"                     # Qt below the widgets
printf '#pragma once\n#include "app/Window.h"\n' >"$tree/app/Main.h"       # a cycle in app/
printf '#pragma once\n#include "app/Main.h"\n' >"$tree/app/Window.h"
if out=$(python3 "$script" --root "$tree" 2>&1); then fail "a broken tree passed"; fi
for expected in "core/Path.h:2: back-arrow core/" "he/Model.h:2: back-arrow he/" \
                "document/Qt.cpp:1: Qt in the Qt-free folder document/" \
                "include cycle between classes: app/Main <-> app/Window" \
                "include cycle between folders: core <-> document"; do
  grep -qF "$expected" <<<"$out" || fail "not reported: $expected; got: $out"
done
echo "check-layers: sound tree passed, every fault of the broken one named"
