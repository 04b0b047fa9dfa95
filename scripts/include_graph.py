#!/usr/bin/env python3
"""Prints the include graph of the tree: folder to folder with the number of includes, and the
tangles (cycles of units, a unit being a header with its .cpp) with their size. --units FOLDER
limits the tangle search to the units under FOLDER (for example kit). Used to measure a redesign
step; check_layers.py is what enforces the rule."""
import argparse
import os
import re
import subprocess
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
FOLDERS = ("kit/core", "kit/caller", "kit/terminal", "tests/support")


def folder_of(path):
    for f in FOLDERS:
        if path.startswith(f + "/"):
            return f
    return path.split("/")[0] if "/" in path else "."


def includes(root):
    files = subprocess.run(["git", "-C", root, "ls-files", "*.h", "*.cpp"], capture_output=True,
                           text=True, check=True).stdout.split()
    result = {}
    for path in files:
        found = []
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if m:
                    found.append(m.group(1))
        result[path] = found
    return result


def tangles(graph):
    """Tarjan's strongly connected components, iteratively; returns those of more than one node."""
    index, low, on_stack, stack, out, counter = {}, {}, set(), [], [], [0]
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(graph[start]))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(graph[child])))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    component.append(top)
                    if top == node:
                        break
                if len(component) > 1:
                    out.append(sorted(component))
    return sorted(out, key=len, reverse=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--units", default="kit", help="folder whose units are searched for tangles")
    parser.add_argument("--root", default=ROOT)
    args = parser.parse_args()
    inc = includes(args.root)
    edges = defaultdict(int)
    for path, targets in inc.items():
        for t in targets:
            a, b = folder_of(path), folder_of(t)
            if a != b:
                edges[(a, b)] += 1
    print("Folder includes (from -> to: count):")
    for (a, b), n in sorted(edges.items()):
        print(f"  {a} -> {b}: {n}")
    unit = lambda p: os.path.splitext(p)[0]
    graph = defaultdict(set)
    for path, targets in inc.items():
        if not path.startswith(args.units + "/"):
            continue
        graph[unit(path)]
        for t in targets:
            if t.startswith(args.units + "/") and unit(t) != unit(path):
                graph[unit(path)].add(unit(t))
                graph[unit(t)]
    found = tangles(graph)
    print(f"Units under {args.units}/: {len(graph)}; tangles: {len(found)}; "
          f"largest: {len(found[0]) if found else 1}")
    for component in found:
        print(f"  {len(component)}: {' '.join(component)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
