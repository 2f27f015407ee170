#!/usr/bin/env python3
"""The include graph points down: the checker's folders are layers, each including
only the ones below it, and no source pair (x.h with x.cpp) of common/, launcher/
or checker/ reaches itself again through its includes.

  check_layers.py SOURCE_DIR

Prints the includes that run back up and the circles, and fails on any."""
import os
import re
import sys

# Lowest first; a folder may include its own files and those of lower folders.
CHECKER_LAYERS = ["crypto", "base", "discover", "handover", "forced", "flows", "plan", "apply", "run", "."]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def sources(top, folder):
    for root, _, files in os.walk(os.path.join(top, folder)):
        for name in files:
            if name.endswith((".h", ".cpp")):
                yield os.path.join(root, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def upward_includes(top):
    found = []
    for path in sources(top, "checker"):
        rel = os.path.relpath(path, os.path.join(top, "checker"))
        folder = rel.split(os.sep)[0] if os.sep in rel else "."
        if folder not in CHECKER_LAYERS:
            continue
        for target in includes(path):
            head = target.split("/")[0] if "/" in target else None
            if head in CHECKER_LAYERS and CHECKER_LAYERS.index(head) > CHECKER_LAYERS.index(folder):
                found.append("checker/%s includes %s" % (rel, target))
    return sorted(found)


def module_graph(top, folders):
    """Modules are source pairs named by their path without extension; an edge for
    each include that names another module's header."""
    modules = {}
    headers = {}
    for folder in folders:
        for path in sources(top, folder):
            module = os.path.splitext(os.path.relpath(path, top))[0]
            modules.setdefault(module, []).append(path)
            if path.endswith(".h"):
                headers.setdefault(os.path.basename(path), []).append(module)
                rel_to_folder = os.path.relpath(path, os.path.join(top, module.split(os.sep)[0]))
                headers.setdefault(rel_to_folder.replace(os.sep, "/"), []).append(module)
    graph = {}
    for module, paths in modules.items():
        edges = set()
        for path in paths:
            for target in includes(path):
                candidates = headers.get(target, []) or headers.get(os.path.basename(target), [])
                # Prefer a header of the same folder tree, as the compiler's search does.
                same = [c for c in candidates if c.split(os.sep)[0] == module.split(os.sep)[0]]
                for other in (same or candidates)[:1]:
                    if other != module:
                        edges.add(other)
        graph[module] = edges
    return graph


def circles(graph):
    found, state, stack = [], {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                found.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return found


def main():
    top = sys.argv[1]
    up = upward_includes(top)
    loops = circles(module_graph(top, ["common", "launcher", "checker"]))
    print("checker includes that run back up: %d" % len(up))
    for line in up:
        print("  " + line)
    print("include circles among source pairs: %d" % len(loops))
    for loop in loops:
        print("  " + " -> ".join(loop))
    return 1 if up or loops else 0


if __name__ == "__main__":
    sys.exit(main())
