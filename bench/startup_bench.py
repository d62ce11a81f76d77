#!/usr/bin/env python3
"""Whole-process start-up, interleaved: `vesk -s tar` against `cat` of the
same page file and `/bin/true`, and the same with LANG=de_DE.UTF-8, where
vesk shows examples/pages.de/common/tar.md (against `cat` of that file), spawned the same way as startup_bench.cpp
does (a pseudo-terminal as standard input and output, standard error to
/dev/null, a throwaway HOME holding the example pages), but one run of each
per round, so that a busy machine slows all three alike. Prints the median
and the minimum, wall time and CPU time (user + system, from wait4), and
the ratio (vesk - true) / (cat - true) for each.

    python3 bench/startup_bench.py [VESK_BINARY] [--rounds N]
"""

import argparse
import os
import pty
import shutil
import statistics
import tempfile
import threading
import time

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=os.path.join(SOURCE_DIR, "build", "vesk"))
    parser.add_argument("--rounds", type=int, default=400)
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="vesk-startup-")
    try:
        repo = os.path.join(home, ".local", "share", "vesk")
        shutil.copytree(os.path.join(SOURCE_DIR, "examples", "pages"), os.path.join(repo, "pages"))
        shutil.copytree(os.path.join(SOURCE_DIR, "examples", "pages.de"),
                        os.path.join(repo, "pages.de"))
        page = os.path.join(repo, "pages", "common", "tar.md")
        german = os.path.join(repo, "pages.de", "common", "tar.md")
        env = {"HOME": home, "TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin"}
        env_de = dict(env, LANG="de_DE.UTF-8")
        commands = {
            "vesk": ([os.path.abspath(args.binary), "-s", "tar"], env),
            "cat": (["/bin/cat", page], env),
            "vesk-de": ([os.path.abspath(args.binary), "-s", "tar"], env_de),
            # cat's own start-up depends on the locale it loads (C.UTF-8
            # here, none for a missing de_DE.UTF-8): it gets the same
            # environment as for the English page.
            "cat-de": (["/bin/cat", german], env),
            "true": (["/bin/true"], env),
        }
        wall, cpu = run(commands, args.rounds)
    finally:
        shutil.rmtree(home, ignore_errors=True)

    print(f"{args.rounds} rounds; {commands['vesk'][0][0]}")
    for label, samples in (("wall", wall), ("cpu", cpu)):
        for stat_name, stat in (("median", statistics.median), ("min", min)):
            us = {name: stat(values) * 1e6 for name, values in samples.items()}
            ratio = (us["vesk"] - us["true"]) / (us["cat"] - us["true"])
            ratio_de = (us["vesk-de"] - us["true"]) / (us["cat-de"] - us["true"])
            figures = "  ".join(f"{name} {us[name]:7.0f} us" for name in commands)
            print(f"{label:4} {stat_name:6} {figures}   (vesk-true)/(cat-true) = {ratio:.2f}"
                  f"  de: {ratio_de:.2f}")


def run(commands, rounds):
    master, slave = pty.openpty()
    devnull = os.open(os.devnull, os.O_WRONLY)
    stop = False

    def drain():  # keeps the terminal's buffer from filling up
        while not stop:
            try:
                if not os.read(master, 65536):
                    break
            except OSError:
                break

    drainer = threading.Thread(target=drain, daemon=True)
    drainer.start()
    actions = [(os.POSIX_SPAWN_DUP2, slave, 0), (os.POSIX_SPAWN_DUP2, slave, 1),
               (os.POSIX_SPAWN_DUP2, devnull, 2)]
    wall = {name: [] for name in commands}
    cpu = {name: [] for name in commands}
    try:
        for _ in range(rounds):
            for name, (argv, env) in commands.items():
                start = time.perf_counter()
                pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
                _, status, usage = os.wait4(pid, 0)
                wall[name].append(time.perf_counter() - start)
                if os.waitstatus_to_exitcode(status) != 0:
                    raise SystemExit(f"{' '.join(argv)} failed: {status}")
                cpu[name].append(usage.ru_utime + usage.ru_stime)
    finally:
        stop = True
        os.close(slave)
        os.close(devnull)
        drainer.join(timeout=1)
        os.close(master)
    return wall, cpu


if __name__ == "__main__":
    main()
