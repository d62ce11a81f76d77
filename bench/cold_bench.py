#!/usr/bin/env python3
"""Whole-process figures for the cold path of all tips: the tips index
removed before every run, so that the pages of the synthetic tree of
bench/pagetree.h (about 30,000 tips) are read and the index is written
after the output.

  frame   `vesk` (all tips) at a pseudo-terminal, until the first frame's
          information line has arrived (then Ctrl-C, and the process is
          waited for apart from the time)
  static  `vesk -s` (all tips) into /dev/null, until the process has ended
          (the index written)

Every figure is the median wall time of whole processes minus that of
`/bin/true` started the same way; the binaries compared run in the same
rounds, in a shuffled order. `--cpus 0,1` runs everything on those
processors only (as `taskset -c 0,1`).

    python3 bench/cold_bench.py [--build build] [--runs 21] [--cpus 0,1] [--compare OLD/vesk]
"""

import fcntl
import os
import random
import select
import shutil
import statistics
import subprocess
import tempfile
import termios
import time

from ptyterminal import ESCAPES
from static_bench import Pty, make_clone, parse_args

INFO = b"to search."


def spawn(argv, env, stdin, stdout):
    return subprocess.Popen(argv, env=env, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL,
                            start_new_session=True,
                            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))


def drain(master, until=None, timeout=10.0):
    """Reads the terminal's output; with `until`, returns once it has come."""
    seen = b""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        r, _, _ = select.select([master], [], [], 0.05)
        if not r:
            if until is None:
                return True
            continue
        try:
            data = os.read(master, 65536)
        except OSError:
            return until is None
        seen = (seen + data)[-65536:]
        if until is not None and until in ESCAPES.sub(b"", seen):
            return True
    return False


def main():
    args, binaries = parse_args(__doc__)
    tool = os.path.join(args.build, "bench", "pagetree_tool")

    scratch = tempfile.mkdtemp(prefix="vesk-cold-bench-")
    pty = Pty()
    master, slave = pty.master, pty.slave
    try:
        home, _ = make_clone(tool, scratch)
        cache = os.path.join(scratch, "cache")
        env = {"HOME": home, "TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin",
               "XDG_CACHE_HOME": cache, "XDG_STATE_HOME": os.path.join(scratch, "state"),
               "VESK_REPOSITORY": os.path.join(scratch, "no-upstream")}
        null_fd = os.open(os.devnull, os.O_WRONLY)

        def cold():
            shutil.rmtree(cache, ignore_errors=True)

        def frame(vesk):
            cold()
            start = time.monotonic()
            p = spawn([vesk], env, slave, slave)
            ok = drain(master, INFO)
            took = time.monotonic() - start
            os.write(master, b"\x03")
            while p.poll() is None:
                drain(master, timeout=0.05)
            drain(master)
            assert ok, "no first frame from " + vesk
            return took

        def static(vesk):
            cold()
            start = time.monotonic()
            p = spawn([vesk, "-s"], env, slave, null_fd)
            p.wait()
            took = time.monotonic() - start
            assert p.returncode == 0, p.returncode
            assert os.path.exists(os.path.join(cache, "vesk", "tips.index")), "no index from " + vesk
            return took

        def true():
            start = time.monotonic()
            spawn(["/bin/true"], env, slave, null_fd).wait()
            return time.monotonic() - start

        cases = [("true", "", true)]
        for who, vesk in binaries.items():
            cases.append(("frame", who, lambda v=vesk: frame(v)))
            cases.append(("static", who, lambda v=vesk: static(v)))
        times = {(what, who): [] for what, who, _ in cases}
        for _ in range(args.runs):
            random.shuffle(cases)
            for what, who, run in cases:
                times[(what, who)].append(run())
        base = statistics.median(times[("true", "")])
        print("load average %.2f %.2f %.2f; /bin/true %.2f ms; medians of %d runs, true subtracted"
              % (*os.getloadavg(), base * 1e3, args.runs))
        for what in ("frame", "static"):
            ours = statistics.median(times[(what, "vesk")]) - base
            line = "%-7s vesk %7.2f ms" % (what, ours * 1e3)
            for who in binaries:
                if who == "vesk":
                    continue
                theirs = statistics.median(times[(what, who)]) - base
                line += "   %s %7.2f ms (vesk %.2fx)" % (who, theirs * 1e3, ours / theirs)
            print(line)
    finally:
        pty.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
