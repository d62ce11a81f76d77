#!/usr/bin/env python3
"""Prints the include graph of the source tree, for comparing one state of the
code with another.

    scripts/include_graph.py [--root DIR] [--build BUILD_DIR] [--edges]

Reports, from the quoted includes of src/, cmd/, tests/ and bench/:
  - the folders of src/ and which other folders each includes;
  - every header of src/ with the number of files that include it directly
    (all of them, and those in src/ alone), most included first;
  - for each pure unit (the renderers, the list and its controller, the line
    editor's model and frame, the fuzzy matcher, the page parser) the headers of src/ its source
    reaches, directly or through other headers.
With --build (a configured tree holding compile_commands.json) it also counts
every header, the standard library's included, that the compiler reads for
each pure unit's source, using the compiler and flags the tree builds it with.
--edges prints every direct include of src/ as "file -> header" as well.
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
from collections import defaultdict

PURE_UNITS = [
    "prompt/screens.cpp",
    "app/tiplines.cpp",
    "prompt/list.cpp",
    "prompt/controller.cpp",
    "lineedit/editor.cpp",
    "lineedit/frame.cpp",
    "fuzzy/fuzzy.cpp",
    "pages/page.cpp",
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_DIRS = ["src", "cmd", "tests", "bench"]
SUFFIXES = (".h", ".cpp", ".inc")


def scan(root):
    """Maps each file (relative to root) to the project files it includes."""
    src = os.path.join(root, "src")
    graph = {}
    for top in SOURCE_DIRS:
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                targets = []
                for inc in INCLUDE.findall(text):
                    # Headers of src/ are named from src/; others from beside the file.
                    if os.path.exists(os.path.join(src, inc)):
                        targets.append(os.path.join("src", inc))
                    elif os.path.exists(os.path.join(dirpath, inc)):
                        targets.append(os.path.relpath(os.path.join(dirpath, inc), root))
                graph[rel] = targets
    return graph


def closure(graph, start):
    seen, todo = set(), list(graph.get(start, []))
    while todo:
        f = todo.pop()
        if f in seen:
            continue
        seen.add(f)
        todo.extend(graph.get(f, []))
    return seen


def folder(path):
    parts = path.split(os.sep)
    return parts[1] if parts[0] == "src" and len(parts) > 2 else parts[0]


def compiler_headers(build, root, unit):
    """Counts the headers the compiler reads for src/UNIT, or None."""
    db_path = os.path.join(build, "compile_commands.json")
    with open(db_path) as f:
        db = json.load(f)
    want = os.path.realpath(os.path.join(root, "src", unit))
    for entry in db:
        if os.path.realpath(os.path.join(entry["directory"], entry["file"])) != want:
            continue
        args = entry.get("arguments") or shlex.split(entry["command"])
        cmd, skip = [], False
        for a in args:
            if skip:
                skip = False
                continue
            if a in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if a in ("-c", "-MD", "-MMD") or a == entry["file"]:
                continue
            cmd.append(a)
        cmd += ["-M", "-MF", "/dev/stdout", "-E", "-o", "/dev/null", want]
        out = subprocess.run(cmd, cwd=entry["directory"], capture_output=True, text=True)
        if out.returncode != 0:
            return None
        deps = out.stdout.replace("\\\n", " ").split(":", 1)[1].split()
        deps = [os.path.realpath(os.path.join(entry["directory"], d)) for d in deps]
        headers = [d for d in deps if d != want]
        own = [d for d in headers if d.startswith(os.path.realpath(root) + os.sep)]
        return len(headers), len(own)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--build")
    parser.add_argument("--edges", action="store_true")
    opts = parser.parse_args()
    root = os.path.realpath(opts.root)
    graph = scan(root)

    in_src = {f: t for f, t in graph.items() if f.startswith("src" + os.sep)}
    print("== folders of src/ and the folders they include")
    folders = defaultdict(set)
    for f, targets in in_src.items():
        for t in targets:
            if folder(t) != folder(f):
                folders[folder(f)].add(folder(t))
    for name in sorted({folder(f) for f in in_src}):
        print(f"{name:10} -> {' '.join(sorted(folders[name])) or '-'}")

    print("\n== headers of src/ by the number of files including them (all / src only)")
    users, src_users = defaultdict(set), defaultdict(set)
    for f, targets in graph.items():
        for t in targets:
            users[t].add(f)
            if f.startswith("src" + os.sep):
                src_users[t].add(f)
    headers = sorted((h for h in users if h.startswith("src" + os.sep) and h.endswith(".h")),
                     key=lambda h: (-len(users[h]), h))
    for h in headers:
        print(f"{len(users[h]):3} / {len(src_users[h]):3}  {h[4:]}")

    print("\n== headers of src/ each pure unit reaches (direct and through headers)")
    for unit in PURE_UNITS:
        key = os.path.join("src", unit)
        if key not in graph:
            print(f"{unit}: (not in this tree)")
            continue
        own = sorted(h[4:] for h in closure(graph, key) if h.startswith("src" + os.sep))
        own = [h for h in own if h != unit.replace(".cpp", ".h")]
        term = [h for h in own if h.startswith("term/")]
        print(f"{unit}: {len(own)} headers, {len(term)} of term/: {' '.join(own)}")

    if opts.build:
        print("\n== headers the compiler reads for each pure unit (all / of the project)")
        for unit in PURE_UNITS:
            counts = compiler_headers(opts.build, root, unit)
            if counts is None:
                print(f"{unit}: (not in the build)")
            else:
                print(f"{unit}: {counts[0]} / {counts[1]}")

    if opts.edges:
        print("\n== direct includes of src/")
        for f in sorted(in_src):
            for t in in_src[f]:
                print(f"{f[4:]} -> {t[4:] if t.startswith('src' + os.sep) else t}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
