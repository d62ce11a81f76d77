#!/usr/bin/env python3
"""Whole-process figures for static mode over all tips (`vesk -s` with no
words) on the synthetic page tree of bench/pagetree.h (about 30,000 tips),
in three places:

  pty       standard output a pseudo-terminal, with colour
  pty-plain the same with NO_COLOR=1
  null      standard output /dev/null

Standard input is a pseudo-terminal in every run (static mode needs one).

Each place is timed three ways as to the tips index: `warm` with a matching
index in the cache folder, `cold` with the index removed before each run (so
the pages are read and the index written after the output), and `none` with
no cache folder to read or write (the pages are read, nothing is written).
The tree has a git folder as the index's key reads it.

`--cpus 0,1` runs everything on those processors only (as `taskset -c 0,1`):
the figures of a laptop or a small virtual machine.

The floor of a place is reading every page on one thread (`pagetree_tool
floor`, the floor of bench/pages_bench.cpp) plus writing the very bytes
vesk writes there with `cat` into the same place. Every figure is the median
wall time of whole processes minus that of `/bin/true` started the same way;
all commands of all places are interleaved, round after round, in a shuffled
order.

Memory: peak resident set size (GNU time's %M, in separate runs) of `vesk -s` over all
tips minus that of `vesk -s tar` in the same place, against the bytes of the
page files. The ratio "x read" is vesk's time against the one-thread read
floor alone.

    python3 bench/static_bench.py [--build build] [--runs 21] [--cpus 0,1] [--compare OLD/vesk]
"""

import argparse
import fcntl
import os
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


class Pty:
    """A pseudo-terminal whose output a `cat` process drains into /dev/null
    (or, while capturing, a thread collects)."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 100, 0, 0))
        self.drain = None

    def start_drain(self):
        self.drain = subprocess.Popen(["cat"], stdin=self.master, stdout=subprocess.DEVNULL)

    def stop_drain(self):
        if self.drain:
            self.drain.kill()
            self.drain.wait()
            self.drain = None

    def capture(self, run):
        """The bytes a program writes to the terminal, as it wrote them
        (output processing off while capturing)."""
        attrs = termios.tcgetattr(self.slave)
        raw = list(attrs)
        raw[1] &= ~termios.OPOST
        termios.tcsetattr(self.slave, termios.TCSANOW, raw)
        out = bytearray()
        done = threading.Event()

        def collect():
            while True:
                r, _, _ = select.select([self.master], [], [], 0.3)
                if not r:
                    if done.is_set():
                        return
                    continue
                out.extend(os.read(self.master, 1 << 16))

        t = threading.Thread(target=collect)
        t.start()
        try:
            run()
        finally:
            done.set()
            t.join()
            termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        return bytes(out)

    def close(self):
        self.stop_drain()
        os.close(self.slave)
        os.close(self.master)


def spawn(argv, env, stdin, stdout):
    """Runs argv to its end; returns (seconds, peak RSS in KiB, status). The
    peak counts the spawning moments before exec, when the child still
    shares this process's memory: take it from a small parent (peak_rss)."""
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        actions = [(os.POSIX_SPAWN_DUP2, stdin, 0), (os.POSIX_SPAWN_DUP2, stdout, 1),
                   (os.POSIX_SPAWN_DUP2, null, 2)]
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        seconds = time.perf_counter() - start
    finally:
        os.close(null)
    return seconds, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def peak_rss(argv, env, stdin, stdout):
    """The peak resident set size of argv in KiB, from GNU time, whose own
    child starts small."""
    with tempfile.NamedTemporaryFile("r") as report:
        _, _, st = spawn(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv, env, stdin,
                         stdout)
        if st != 0:
            raise SystemExit("%s failed with %d" % (" ".join(argv), st))
        return int(report.read().split()[-1])


def make_clone(tool, scratch):
    """The synthetic tree in the clone of a home below scratch, with a git
    folder as the index's key reads it (HEAD, its branch, git's index):
    (home, clone)."""
    home = os.path.join(scratch, "home")
    repo = os.path.join(home, ".local", "share", "vesk")
    os.makedirs(repo)
    subprocess.run([tool, "write", repo], check=True, stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(repo, ".git", "refs", "heads"))
    for rel, text in (("HEAD", "ref: refs/heads/main\n"),
                      ("refs/heads/main", "a" * 40 + "\n"), ("index", "DIRC")):
        with open(os.path.join(repo, ".git", rel), "w") as f:
            f.write(text)
    return home, repo


def parse_args(doc):
    """The options these benchmarks share (--build, --runs, --compare,
    --cpus), with the processors taken; returns them and the binaries to
    time by name: vesk, and compared (compared1, compared2, ... for more
    than one)."""
    ap = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--compare", metavar="VESK", action="append", default=[],
                    help="another vesk binary (an earlier build) timed in the same rounds")
    ap.add_argument("--cpus", help="run on these processors only, as taskset -c does: 0,1")
    args = ap.parse_args()
    if args.cpus:
        os.sched_setaffinity(0, {int(c) for c in args.cpus.split(",")})
    binaries = {"vesk": os.path.join(args.build, "vesk")}
    for i, other in enumerate(args.compare):
        binaries["compared%d" % (i + 1) if len(args.compare) > 1 else "compared"] = os.path.abspath(other)
    return args, binaries


def main():
    args, binaries = parse_args(__doc__)
    tool = os.path.join(args.build, "bench", "pagetree_tool")
    cat = shutil.which("cat")

    scratch = tempfile.mkdtemp(prefix="vesk-static-bench-")
    pty = Pty()
    try:
        home, repo = make_clone(tool, scratch)
        shutil.copy(os.path.join(ROOT, "examples", "pages", "common", "tar.md"),
                    os.path.join(repo, "pages", "common"))
        page_bytes = sum(os.path.getsize(os.path.join(d, f))
                         for sub in ("common", "linux")
                         for d in [os.path.join(repo, "pages", sub)] for f in os.listdir(d))
        warm_cache = os.path.join(scratch, "warm")
        cold_cache = os.path.join(scratch, "cold")
        no_cache = os.path.join(scratch, "not-a-folder")
        with open(no_cache, "w") as f:
            f.write("x")
        caches = {"warm": warm_cache, "cold": cold_cache, "none": no_cache}

        base_env = {"HOME": home, "TERM": "xterm-256color", "LANG": "C.UTF-8",
                    "PATH": "/usr/bin:/bin", "XDG_CACHE_HOME": no_cache}
        null_fd = os.open(os.devnull, os.O_WRONLY)
        places = {
            "pty": (dict(base_env), pty.slave),
            "pty-plain": (dict(base_env, NO_COLOR="1"), pty.slave),
            "null": (dict(base_env), null_fd),
        }

        # What each binary writes in each place, for cat to write again.
        outputs = {}
        for who, vesk in binaries.items():
            for name, (env, out) in places.items():
                path = os.path.join(scratch, "%s-%s.out" % (who, name))
                if out == pty.slave:
                    def run(env=env, vesk=vesk):
                        _, _, st = spawn([vesk, "-s"], env, pty.slave, pty.slave)
                        assert st == 0, st
                    data = pty.capture(run)
                else:
                    with open(path + ".tmp", "wb") as f:
                        _, _, st = spawn([vesk, "-s"], env, pty.slave, f.fileno())
                        assert st == 0, st
                    with open(path + ".tmp", "rb") as f:
                        data = f.read()
                with open(path, "wb") as f:
                    f.write(data)
                outputs[(who, name)] = (path, len(data))

        # (binary or "-", place or "-", what, argv, env, stdout)
        commands = []
        for name, (env, out) in places.items():
            commands.append(("-", name, "true", ["/bin/true"], env, out))
            for who, vesk in binaries.items():
                for index, cache in caches.items():
                    commands.append((who, name, "vesk-" + index, [vesk, "-s"],
                                     dict(env, XDG_CACHE_HOME=cache), out))
                commands += [
                    (who, name, "vesk-tar", [vesk, "-s", "tar"], env, out),
                    (who, name, "cat", [cat, outputs[(who, name)][0]], env, out),
                ]
        commands.append(("-", "-", "floor-read", [tool, "floor", repo], base_env, null_fd))
        commands.append(("-", "-", "true", ["/bin/true"], base_env, null_fd))

        times = {c[:3]: [] for c in commands}
        rss = {c[:3]: [] for c in commands}
        pty.start_drain()
        rng = random.Random(1)
        warmed = {}
        for _ in range(args.runs):
            order = list(commands)
            rng.shuffle(order)
            for who, place, what, argv, env, out in order:
                if what in ("vesk-cold", "vesk-warm"):
                    # A cold run finds no index; a warm one the index the
                    # last run of its binary made.
                    folder = os.path.join(env["XDG_CACHE_HOME"], "vesk")
                    if what == "vesk-cold" or who != warmed.get(folder):
                        shutil.rmtree(folder, ignore_errors=True)
                        if what == "vesk-warm":
                            spawn(argv, env, pty.slave, out)
                            warmed[folder] = who
                seconds, _, st = spawn(argv, env, pty.slave, out)
                if st != 0:
                    raise SystemExit("%s %s %s failed with %d" % (who, place, what, st))
                times[(who, place, what)].append(seconds)
                if what in ("vesk-warm", "vesk-none", "vesk-tar") and len(rss[(who, place, what)]) < 5:
                    rss[(who, place, what)].append(peak_rss(argv, env, pty.slave, out))
        pty.stop_drain()

        med = {k: statistics.median(v) for k, v in times.items()}
        net = {k: med[k] - med[("-", k[1], "true")] for k in med}
        read_floor = net[("-", "-", "floor-read")]
        print("pages: %d bytes; one-thread read floor %.1f ms; runs %d; load %.1f" % (
            page_bytes, read_floor * 1e3, args.runs, os.getloadavg()[0]))
        for who, vesk in binaries.items():
            print("\n%s (%s)" % (who, vesk))
            print("%-10s %-5s %10s %10s %10s %10s %7s %7s %13s %8s" % (
                "place", "index", "output B", "vesk ms", "cat ms", "floor ms", "ratio",
                "x read", "added RSS KiB", "x pages"))
            for name in places:
                cat_ms = net[(who, name, "cat")]
                floor = read_floor + cat_ms
                for index in caches:
                    ms = net[(who, name, "vesk-" + index)]
                    mem = rss.get((who, name, "vesk-" + index))
                    added = "-"
                    times_pages = "-"
                    if mem:
                        kib = statistics.median(mem) - statistics.median(rss[(who, name, "vesk-tar")])
                        added = "%d" % kib
                        times_pages = "%.2f" % (kib * 1024 / page_bytes)
                    print("%-10s %-5s %10d %10.1f %10.1f %10.1f %7.2f %7.2f %13s %8s" % (
                        name, index, outputs[(who, name)][1], ms * 1e3, cat_ms * 1e3,
                        floor * 1e3, ms / floor, ms / read_floor, added, times_pages))
                print("%-10s %-5s %10s %10.1f" % (name, "tar", "-",
                                                  net[(who, name, "vesk-tar")] * 1e3))
        os.close(null_fd)
    finally:
        pty.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
