#!/usr/bin/env python3
"""Fills a random sample of real tips with natural answers and checks what
comes out: the estimate of how many tips give the intended command.

    python3 bench/fill_sample.py PAGES_DIR [--count N] [--seed S] [--tool PATH] [--list FILE]

Tips are taken from PAGES_DIR/common and PAGES_DIR/linux. Each command is
filled by build/bench/fillsample_tool (the argument lines' own filling,
with the answers it describes). A result counts as broken when it shows a
fault no intended command has: braces left over (unless the page escapes
braces), a glued "/" or extension doubled, a pattern option such as -?
unquoted ("-?" the page writes outside a placeholder is counted apart:
bash passes it on, zsh finds no match), "..." taken as a value, a command the splitter refuses although
the page's own text splits, or a tip of keys to press filled as a command.
The list (description, page command, result, verdict) goes to --list for
reading by eye."""

import argparse
import os
import random
import re
import shlex
import subprocess
import sys


def tips(root):
    out = []
    for platform in ("common", "linux"):
        folder = os.path.join(root, platform)
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".md"):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                lines = f.read().split("\n")
            for i, line in enumerate(lines):
                if line.startswith("- ") and i + 2 < len(lines):
                    cmd = lines[i + 2]
                    if cmd.startswith("`") and cmd.endswith("`") and len(cmd) > 1:
                        out.append((platform + "/" + name[:-3], line[2:-1], cmd[1:-1]))
    return out


KEYLIKE = re.compile(r"^\s*(\{\{)?<[^ >]{1,12}( [^ >]{1,12})*>|<(Enter|Esc|Tab|Space|Ctrl [^>]+|Alt [^>]+)>")
DOUBLED_EXT = re.compile(r"(\.[A-Za-z0-9]+)\1(?![A-Za-z0-9])")


def splits(text):
    try:
        shlex.split(text, posix=True)
        return True
    except ValueError:
        return False


def verdict(cmd, result):
    if result == "KEYS":
        return "keys" if KEYLIKE.search(cmd) else "broken: keys taken for a shell command"
    if result.startswith("UNSPLIT "):
        plain = re.sub(r"\{\{.*?\}\}", "x", cmd)
        return "page quotes do not pair" if not splits(plain) else "broken: does not split"
    escaped = "\\{\\{" in cmd or "\\}\\}" in cmd
    if not escaped and ("{{" in result or "}}" in result):
        return "broken: braces left"
    if result.replace("://", "").count("//") > cmd.replace("://", "").count("//"):
        return "broken: glued / doubled"
    if DOUBLED_EXT.search(result) and not DOUBLED_EXT.search(cmd):
        return "broken: glued extension doubled"
    if re.search(r"(^|\s)-\?(\s|$)", result):
        if re.search(r"(^|\s)-\?(\s|$)", re.sub(r"\{\{.*?\}\}", "x", cmd)):
            # The page's own text, put on the line as written: bash passes
            # it on, zsh finds no match.
            return "broken in zsh: the page's own -?"
        return "broken: -? unquoted"
    if re.search(r"(^|\s)\.\.\.(\s|$)", result) and not re.search(r"(^|\s)\.\.\.(\s|$)", cmd):
        return "broken: ... taken"
    if KEYLIKE.match(cmd):
        return "broken: keys filled as a command"
    return "ok"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pages")
    ap.add_argument("--count", type=int, default=200)
    ap.add_argument("--seed", type=int, default=24)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--tool", default=os.path.join(here, "..", "build", "bench", "fillsample_tool"))
    ap.add_argument("--list")
    args = ap.parse_args()
    every = tips(args.pages)
    sample = random.Random(args.seed).sample(every, min(args.count, len(every)))
    run = subprocess.run([args.tool], input="\n".join(c for _, _, c in sample) + "\n",
                         capture_output=True, text=True, check=True)
    results = run.stdout.split("\n")[:len(sample)]
    counts = {}
    rows = []
    for (page, desc, cmd), result in zip(sample, results):
        v = verdict(cmd, result)
        counts[v] = counts.get(v, 0) + 1
        rows.append("%s\t%s\t%s\t%s\t%s" % (v, page, desc, cmd, result))
    if args.list:
        with open(args.list, "w") as f:
            f.write("\n".join(rows) + "\n")
    broken = sum(n for v, n in counts.items() if v.startswith("broken:"))
    zsh = sum(n for v, n in counts.items() if v.startswith("broken in zsh"))
    print("tips in the pages: %d, sampled: %d (seed %d)" % (len(every), len(sample), args.seed))
    for v in sorted(counts):
        print("  %-40s %d" % (v, counts[v]))
    print("without a visible fault: %.1f%% (%.1f%% counting the page's own text zsh rejects)"
          % (100.0 * (len(sample) - broken) / len(sample),
             100.0 * (len(sample) - broken - zsh) / len(sample)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
