#!/usr/bin/env python3
"""What recording a run costs the user, whole processes on a pseudo-terminal,
the binaries given interleaved round by round. A history of --records
records (about 140 bytes each) is in place, with its summary as a recording
run leaves it. Per round and binary:

- run: `vesk stamp`, its one tip picked, then the time from the Enter that
  answers the question to the command's first output on the terminal (the
  command is `echo STARTED`);
- run, summary made again: the same with the summary removed first, as once
  a day or after a compaction;
- print: `vesk --print stamp` with its standard output on a pipe, then the
  time from the Enter that picks the tip to the end of that output and of
  the process: what a shell's line waits for;
- print, summary made again: the same with the summary removed first.

Prints the median and the minimum of each.

    python3 bench/record_bench.py BINARY [BINARY...] [--rounds N] [--records N] [--cases run|print]
"""

import argparse
import os
import select
import shutil
import statistics
import tempfile
import time

from ptyterminal import Terminal

INFO = b"<ctrl-c> to exit, < / > to search."
PAGE = "# stamp\n\n> Says it started.\n\n- Say it:\n\n`echo ST''ARTED`\n"


class Run(Terminal):
    """One vesk process on a pseudo-terminal; with a pipe, its standard
    output goes there instead."""

    def __init__(self, argv, env, pipe=False):
        self.pipe = os.pipe() if pipe else None
        super().__init__(argv, env, stdout=self.pipe[1] if pipe else None, cursor=b"\x1b[24;1R")
        if self.pipe:
            os.close(self.pipe[1])

    def ended(self, timeout=30):
        """Reads the pipe to its end, answering the terminal's cursor
        queries meanwhile, then waits for the process; the time both have
        happened."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("the output did not end")
            ready, _, _ = select.select([self.fd, self.pipe[0]], [], [], left)
            if self.pipe[0] in ready and not os.read(self.pipe[0], 65536):
                break
            if self.fd in ready:
                self.pump()
        os.waitpid(self.pid, 0)
        self.pid = 0
        return time.perf_counter()

    def close(self):
        if self.pipe:
            os.close(self.pipe[0])
        super().close()


def timed_run(binary, env):
    r = Run([binary, "stamp"], env)
    try:
        r.wait_for(INFO)
        r.write(b"\r")
        r.wait_for(b"[Y/n] ")
        mark = len(r.out)
        start = time.perf_counter()
        r.write(b"\r")
        return r.wait_for(b"STARTED", mark) - start
    finally:
        r.close()


def timed_print(binary, env):
    r = Run([binary, "--print", "stamp"], env, pipe=True)
    try:
        r.wait_for(INFO)
        start = time.perf_counter()
        r.write(b"\r")
        return r.ended() - start
    finally:
        r.close()


def fill_history(path, records):
    now = int(time.time())
    with open(path, "w") as f:
        for i in range(records):
            f.write("v1\t%d\tpage%d\tcommand %d {{path/to/file}}\t\tpath/to/file\t/home/user/file%d.txt\n"
                    % (now - (records - i) * 60, i % 300, i % 700, i))
    os.chmod(path, 0o600)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binaries", nargs="+")
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--records", type=int, default=10000)
    parser.add_argument("--cases", default="", help="only the cases whose name starts so (run, print)")
    args = parser.parse_args()
    binaries = [os.path.abspath(b) for b in args.binaries]

    home = tempfile.mkdtemp(prefix="vesk-record-bench-")
    try:
        pages = os.path.join(home, ".local", "share", "vesk", "pages", "common")
        os.makedirs(pages)
        with open(os.path.join(pages, "stamp.md"), "w") as f:
            f.write(PAGE)
        state = os.path.join(home, "state")
        history = os.path.join(state, "vesk", "history")
        env = {"HOME": home, "XDG_STATE_HOME": state, "TERM": "xterm-256color",
               "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"}
        template = os.path.join(home, "history")
        fill_history(template, args.records)
        os.makedirs(os.path.dirname(history), mode=0o700)
        cases = [("run", timed_run, False), ("run, summary made again", timed_run, True),
                 ("print", timed_print, False), ("print, summary made again", timed_print, True)]
        cases = [c for c in cases if c[0].startswith(args.cases)]
        samples = {(b, c[0]): [] for b in binaries for c in cases}
        for _ in range(args.rounds):
            for name, how, fresh in cases:
                for b in binaries:
                    # The same history each time: records do not pile up.
                    shutil.copyfile(template, history)
                    timed_run(b, env)  # leaves the summary in step
                    if fresh and os.path.exists(history + ".top"):
                        os.remove(history + ".top")
                    size = os.path.getsize(history)
                    samples[(b, name)].append(how(b, env))
                    # A record written aside is waited for.
                    deadline = time.monotonic() + 5
                    while os.path.getsize(history) == size and time.monotonic() < deadline:
                        time.sleep(0.001)
        print("%d rounds, interleaved, %d records; load %.1f" % (args.rounds, args.records, os.getloadavg()[0]))
        for name, _, _ in cases:
            for b in binaries:
                s = samples[(b, name)]
                print("%-26s median %7.3f ms  min %7.3f ms  %s" % (
                    name, statistics.median(s) * 1e3, min(s) * 1e3, b))
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
