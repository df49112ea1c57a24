#!/usr/bin/env python3
"""Fails when the libraries' link graph has a cycle or when a source file
includes a header of a library its own library does not link.

The graph is read from the kx_link(...) lines of the CMakeLists.txt files;
a header belongs to the library whose folder holds it."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
source_dirs = ("platform", "engine", "game")


def library_of(path):
    parts = pathlib.PurePosixPath(path).parts
    if parts[0] == "platform":
        return "platform"
    if parts[0] == "game":
        return "game_systems"
    if parts[0] == "engine" and len(parts) > 2:
        if parts[1] == "math":
            return "engine_math" if len(parts) == 3 else "engine_geometry"
        return "engine_" + parts[1]
    return None


def link_graph():
    graph = {}
    for cmake in root.glob("**/CMakeLists.txt"):
        if "build" in cmake.relative_to(root).parts:
            continue
        text = cmake.read_text()
        for target, libs in re.findall(r"kx_link\((\w+)([^)]*)\)", text):
            deps = {lib for lib in libs.split() if not lib.startswith("${") and "::" not in lib}
            graph.setdefault(target, set()).update(deps)
    return graph


def closure(graph, start, trail=()):
    if start in trail:
        sys.exit("library cycle: " + " -> ".join(trail + (start,)))
    seen = {start}
    for dep in graph.get(start, ()):
        seen |= closure(graph, dep, trail + (start,))
    return seen


def main():
    graph = link_graph()
    reach = {lib: closure(graph, lib) for lib in list(graph)}
    errors = []
    for top in source_dirs:
        for path in sorted((root / top).glob("**/*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            rel = path.relative_to(root).as_posix()
            own = library_of(rel)
            allowed = reach.get(own, {own})
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not match:
                    continue
                target = library_of(match.group(1))
                if target and target not in allowed:
                    errors.append(f"{rel}:{number}: {own} includes {match.group(1)} of {target}, which it does not link")
    if errors:
        print("\n".join(errors))
        sys.exit(1)
    print(f"layers: {len(graph)} libraries, no cycle, no upward include")


main()
