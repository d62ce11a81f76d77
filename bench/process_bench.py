#!/usr/bin/env python3
"""Figures for vesk's process layer against direct runs:

1. time, interleaved rounds (bench/process_bench.cpp, `compare`): the
   pipeline `head -c 100000000 /dev/zero | cat | wc -c` through the layer
   against `sh -c` of it with the shell's start-up taken off (goal: within
   1.05 times), and RunCommand on `echo hi` against spawning and waiting for
   `echo hi` (goal: within 1.5 times);
2. peak memory (maximum resident set size from wait4, `peak`) of running a
   command that prints 100 MB through RunCommand, its output going straight
   to the output given, against one that prints nothing (goal: within 1.2
   times), and against running the printing command directly.

    python3 bench/process_bench.py [--binary build/bench/process_bench] [--rounds 30]
"""

import argparse
import os
import subprocess

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "bench", "process_bench"))
    ap.add_argument("--rounds", type=int, default=30)
    args = ap.parse_args()

    subprocess.run([args.binary, "compare", str(args.rounds)], check=True)
    subprocess.run([args.binary, "peak"], check=True)


if __name__ == "__main__":
    main()
