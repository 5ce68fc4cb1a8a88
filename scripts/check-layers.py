#!/usr/bin/env python3
"""Checks that the includes between Kavra's folders point down the layers only.

Every `#include "folder/File.h"` in the program's sources is an arrow from the including file's
folder to the included file's folder. A folder may include its own files and those of folders on
lower layers; an arrow to the same layer or higher up is a back-arrow. A file of the Qt-free
layers that includes Qt is a fault too, and so is any include cycle between classes (a header
and its source file count as one class), also inside one folder.

Usage: scripts/check-layers.py [--dot] [--root DIR]
  --dot   prints the folder graph for Graphviz (red: arrows that point the wrong way)
  --root  the source tree to check (default: the one this script is in)
Exit status 0 when the layering holds, 1 with every fault listed when it does not.
"""

import os
import re
import sys

# Folder -> layer, from the bottom. Folders on one layer may not include each other.
LAYERS = {
    "core": 0,  # paths, records, numerical routines, the thermal-model framework
    "aft": 1,  # AFT annealing, kinetics, projection, calculator
    "ftdata": 2,  # fission-track data and fit, the AFT model over the calculator and the data
    "he": 3,
    "ro": 3,
    "inverse": 4,  # constraints, random paths, the Monte Carlo run
    "document": 5,  # the document, its file, imports, preferences, batch runs, CSV tables
    "widgets": 6,  # Qt widgets every frame shares
    "ftdata/ui": 7,
    "he/ui": 7,
    "ro/ui": 7,
    "inverse/ui": 7,
    "document/ui": 8,  # the model-frame factory, over every model's frames
    "app": 9,  # the desktop shell
    "cli": 9,  # the console
    "tools": 9,
}
# Layers below this one are built without Qt (kavracore).
FIRST_QT_LAYER = LAYERS["widgets"]

SOURCE_SUFFIXES = (".cpp", ".h")
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
QT_INCLUDE = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]+|qcustomplot\.h)[^>]*>")


def folder_of(path):
    parts = path.split("/")
    if len(parts) > 2 and parts[1] == "ui":
        return parts[0] + "/ui"
    return parts[0]


def component_of(path):
    return os.path.splitext(path)[0]


def source_files(root):
    tops = sorted({name.split("/")[0] for name in LAYERS})
    for top in tops:
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def strongly_connected(graph):
    """Tarjan's algorithm, iterative: the components of more than one node, or with a self-arrow."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == node:
                        break
                if len(members) > 1 or node in graph.get(node, ()):
                    found.append(sorted(members))
    return found


def main():
    args = sys.argv[1:]
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    if "--root" in args:
        root = os.path.abspath(args[args.index("--root") + 1])
    dot = "--dot" in args
    faults = []
    folder_arrows = {}
    class_graph = {}
    for path in source_files(root):
        folder = folder_of(path)
        if folder not in LAYERS:
            faults.append(f"{path}: folder {folder}/ has no layer in scripts/check-layers.py")
            continue
        this = component_of(path)
        class_graph.setdefault(this, set())
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                if LAYERS[folder] < FIRST_QT_LAYER and QT_INCLUDE.match(line):
                    faults.append(f"{path}:{number}: Qt in the Qt-free folder {folder}/: {line.strip()}")
                m = QUOTED_INCLUDE.match(line)
                if not m or "/" not in m.group(1):
                    continue
                target = m.group(1)
                if not os.path.exists(os.path.join(root, target)):
                    continue  # not one of ours (a library header)
                to = folder_of(target)
                if to not in LAYERS:
                    faults.append(f"{path}:{number}: includes {target}, whose folder has no layer")
                    continue
                if to != folder:
                    folder_arrows.setdefault((folder, to), []).append(f"{path}:{number}")
                    if LAYERS[to] >= LAYERS[folder]:
                        faults.append(f"{path}:{number}: back-arrow {folder}/ (layer {LAYERS[folder]}) "
                                      f"includes {target} (layer {LAYERS[to]})")
                that = component_of(target)
                if that != this:
                    class_graph[this].add(that)

    if dot:
        print("digraph kavra {\n  rankdir=BT;")
        for (a, b), where in sorted(folder_arrows.items()):
            style = "" if LAYERS[b] < LAYERS[a] else " [color=red]"
            print(f'  "{a}" -> "{b}"{style};  // {len(where)}')
        print("}")

    folder_graph = {}
    for a, b in folder_arrows:
        folder_graph.setdefault(a, set()).add(b)
    for cycle in strongly_connected(folder_graph):
        faults.append("include cycle between folders: " + " <-> ".join(cycle))
    for cycle in strongly_connected(class_graph):
        faults.append("include cycle between classes: " + " <-> ".join(cycle))

    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"layering: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    if not dot:
        print(f"layering: {len(folder_arrows)} folder arrows, all downward; no include cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
