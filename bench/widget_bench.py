#!/usr/bin/env python3
"""The Ctrl-G widget against `vesk tar` started directly, whole processes in
a pseudo-terminal, interleaved. In each shell asked for (bash, zsh, fish,
with the widget loaded, on a pseudo-terminal of its own), per round:

- direct: `vesk tar` typed, then the time from Enter to the first frame of
  the tar list (its information line complete on the terminal);
- Ctrl-G: "tar" on the line, then the time from the Ctrl-G key to the same
  frame (the shell's function, the command substitution, `vesk --print tar`
  and its question for the cursor, which this script answers as a terminal
  would).

- --print: `v=$(vesk --print tar)` typed, from Enter to the frame: print
  mode without the widget's own work.

Each run is ended with Ctrl-C. Prints the median and the minimum of each,
and the ratio of its median to the direct one.

    python3 bench/widget_bench.py [VESK_BINARY] [--rounds N] [--shells bash,zsh,fish]
"""

import argparse
import os
import shutil
import statistics
import tempfile
import time

from ptyterminal import Terminal

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
FRAME = b"<ctrl-c> to exit, < / > to search."

SHELLS = {
    "bash": (["bash", "--norc", "--noprofile", "-i"], ["PS1='$ '", 'eval "$(vesk --init-bash)"']),
    "zsh": (["zsh", "-f", "-i"], ["PS1='$ '", 'eval "$(vesk --init-zsh)"']),
    "fish": (["fish", "--no-config", "--private", "-i"],
             ["set -g fish_greeting ''", "set -g fish_autosuggestion_enabled 0",
              "function fish_prompt; printf '$ '; end", "vesk --init-fish | source"]),
}


class Shell:
    """A shell with the widget loaded, on its own terminal."""

    def __init__(self, shell, env):
        argv, setup = SHELLS[shell]
        self.t = Terminal(argv, env)
        for line in setup:
            mark = len(self.t.out)
            self.t.write(line.encode() + b"\n")
            self.t.wait_for(line.encode()[-10:], mark)
        self.t.write(b"echo RE''ADY\n")
        self.t.wait_for(b"READY", 0)
        self.print_line = b"set v (vesk --print tar)" if shell == "fish" else b"v=$(vesk --print tar)"

    def typed(self, text):
        """Empties the line and types text on it."""
        mark = len(self.t.out)
        self.t.write(b"\x15" + text)
        self.t.wait_for(text, mark)

    def timed(self, line, key, back):
        """line on the shell's line, then the time from key to the first
        frame; Ctrl-C then, and the shell's prompt back (back on screen)."""
        self.typed(line)
        mark = len(self.t.out)
        start = time.perf_counter()
        self.t.write(key)
        shown = self.t.wait_for(FRAME, mark)
        mark = len(self.t.out)
        self.t.write(b"\x03")
        self.t.wait_for(back, mark)
        return shown - start

    def direct(self):
        """`vesk tar` typed, from Enter to the first frame."""
        return self.timed(b"vesk tar", b"\r", b"$ ")

    def printed(self):
        """`v=$(vesk --print tar)` typed (fish: `set v (...)`), from Enter to
        the first frame: print mode without the widget's own work."""
        return self.timed(self.print_line, b"\r", b"$ ")

    def widget(self):
        """"tar" on the line, from Ctrl-G to the first frame; after Ctrl-C
        the shell's line is redrawn after vesk's erase."""
        return self.timed(b"tar", b"\x07", b"$ tar")

    def close(self):
        self.t.close()


def report(name, samples, base):
    med, low = statistics.median(samples), min(samples)
    ratio = f"   {med / statistics.median(base):.2f}x" if base is not samples else ""
    print(f"{name:13} median {med * 1e3:7.2f} ms  min {low * 1e3:7.2f} ms{ratio}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=os.path.join(SOURCE_DIR, "build", "vesk"))
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--shells", default="bash,zsh,fish")
    args = parser.parse_args()
    shells = [s for s in args.shells.split(",") if s in SHELLS and shutil.which(SHELLS[s][0][0])]
    binary = os.path.abspath(args.binary)

    home = tempfile.mkdtemp(prefix="vesk-widget-bench-")
    running = {}
    samples = {}
    try:
        repo = os.path.join(home, ".local", "share", "vesk")
        shutil.copytree(os.path.join(SOURCE_DIR, "examples", "pages"), os.path.join(repo, "pages"))
        bindir = os.path.join(home, "bin")
        os.makedirs(bindir)
        os.symlink(binary, os.path.join(bindir, "vesk"))
        env = {"HOME": home, "TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
               "PATH": bindir + ":/usr/bin:/bin", "HISTFILE": ""}
        for s in shells:
            running[s] = Shell(s, env)
            samples[s] = ([], [], [])
        for _ in range(args.rounds):
            for s in shells:
                samples[s][0].append(running[s].direct())
                samples[s][1].append(running[s].widget())
                samples[s][2].append(running[s].printed())
    finally:
        for sh in running.values():
            sh.close()
        shutil.rmtree(home, ignore_errors=True)

    print(f"{args.rounds} rounds, interleaved; {binary}")
    for s in shells:
        direct, widget, printed = samples[s]
        report(s + " direct", direct, direct)
        report(s + " Ctrl-G", widget, direct)
        report(s + " --print", printed, direct)


if __name__ == "__main__":
    main()
