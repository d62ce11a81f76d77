"""A tmux driver for terminal tests: one private tmux server per test.

Usage:

    from tmuxdriver import Tmux

    with Tmux([BINARY, "-s", "tar"], env=clean_env(home)) as t:
        t.wait_for("Archiving utility.")
        st = t.wait_exit()            # Exit(status=0, signal=None)
        t.style_of("archive")         # {"fg": 36} (SGR replayed)

    with Tmux.shell(env=clean_env(home)) as t:   # a plain bash in the pane
        t.run_in_shell([BINARY, "-s", "tar"])    # types the command + Enter
        t.wait_shell_status()                    # 0, from "echo __status=$?"
        t.type("typed"); t.wait_for("typed")     # the terminal echoes again

API (all waits poll every 20 ms; each timeout is multiplied by the
environment variable VESK_TEST_TIMEOUT_SCALE, default 1):

- `Tmux(argv, env=None, width=80, height=24, cwd=None)`: starts a fresh
  server (its own -L name, -f /dev/null, TMUX unset, TMUX_TMPDIR in a
  temporary directory, LANG/LC_ALL C.UTF-8 given with -e) with one session
  running argv (no shell) under a small python wrapper that records how
  the program ended and then keeps the pane, and its output, alive. `env` is the
  program's whole environment (tmux adds TERM and TMUX_PANE).
- `Tmux.shell(env=None, width=80, height=24, cwd=None)`: the same with
  `bash --norc --noprofile --noediting` in the pane and the prompt "$ ".
- `keys(*names)`: tmux key names ("Up", "Enter", "C-c", "Escape").
- `type(text)`: literal text.
- `resize(width, height)`: a real window-size change.
- `screen(history=False)`: the pane's text, one string, lines joined by "\n".
- `lines()`: the pane's lines as a list.
- `screen_colors()`: the pane with SGR sequences (capture-pane -e).
- `cells()`: rows of (character, style) with the SGR state replayed.
- `style_of(text, line=None)`: the style dict of the first occurrence of
  text on screen (only in rows containing `line` when given) (keys among fg, bg, bold, faint, italic, underline, blink,
  reverse; absent means default); None when the text is not on screen or
  its characters do not share one style.
- `wait_for(text_or_predicate, timeout=10)`: waits until the text is on
  screen (or predicate(screen) is true); returns the screen; raises
  AssertionError with the last screen on timeout.
- `wait_gone(text, timeout=10)`: waits until the text has left the screen.
- `record_output(path)`: from now on, appends every byte the pane's
  programs write to the terminal to the file at path (pipe-pane).
- `display(fmt)`: tmux format of the pane ("#{cursor_flag}").
- `cursor_visible()`: bool from #{cursor_flag}.
- `tty_settings()`: termios.tcgetattr of the pane's terminal, read from
  outside (the terminal mode a program left behind).
- `pane_pid()`: pid of the pane's process; `child_pids()` its children;
  `program_pid()` waits for the first child (the program in direct mode,
  or the command that the shell runs in shell mode).
- `wait_exit(timeout=10)`: Exit(status, signal) of the program: the exit
  status, or the number of the signal that ended it (direct mode only).
- `run_in_shell(argv_or_cmdline, status="$?")`: types a command line and
  Enter in shell mode, followed by `; echo __status=<status>` so that the
  status can be read (`status="${PIPESTATUS[0]}"` for a pipeline's first).
- `wait_shell_status(timeout=10)`: the status printed after the latest
  run_in_shell (an int; 128+n for a signal).
- `last_status(timeout=10)`: waits for the prompt, then types
  `echo __status=$?` and returns it (for a command typed with type() and
  keys("Enter"), or a list the shell abandoned after a SIGINT).
- `close()`: kills the server and removes its directory. Also run by
  `with`, at interpreter exit, and by a watchdog process when the test
  process dies without cleaning up (for instance killed by a timeout).
"""

import atexit
import collections
import itertools
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

POLL = 0.02
_counter = itertools.count()

Exit = collections.namedtuple("Exit", "status signal")


def timeout_scale():
    try:
        return float(os.environ.get("VESK_TEST_TIMEOUT_SCALE", "1"))
    except ValueError:
        return 1.0


def _tmp_base():
    build = os.environ.get("VESK_BUILD_DIR")
    if build and os.path.isdir(build):
        return build
    return None


# Runs argv as its child in the pane, writes "status signal" to a file when
# it ends and then stays, so that tmux keeps everything the child printed
# (a pane whose process exits at once can lose its last output).
_WRAPPER = r"""
import os, signal, sys
path, argv = sys.argv[1], sys.argv[2:]
pid = os.fork()
if pid == 0:
    try:
        os.execvp(argv[0], argv)
    finally:
        os._exit(127)
for s in (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP, signal.SIGTTOU, signal.SIGTTIN):
    signal.signal(s, signal.SIG_IGN)
while True:
    try:
        _, st = os.waitpid(pid, 0)
        break
    except InterruptedError:
        pass
if os.WIFSIGNALED(st):
    text = "- %d" % os.WTERMSIG(st)
else:
    text = "%d -" % os.WEXITSTATUS(st)
with open(path + ".tmp", "w") as f:
    f.write(text)
os.rename(path + ".tmp", path)
while True:
    signal.pause()
"""


# Kills the server once the test process has gone, whatever way it went.
_WATCHDOG = r"""
parent=$1; sock=$2; dir=$3
while kill -0 "$parent" 2>/dev/null; do sleep 1; done
TMUX_TMPDIR="$dir" tmux -S "$sock" kill-server 2>/dev/null
rm -rf "$dir"
"""


class Tmux:
    def __init__(self, argv, env=None, width=80, height=24, cwd=None, _wrap=True):
        self.argv = list(argv)
        self.dir = tempfile.mkdtemp(prefix="tmux-", dir=_tmp_base())
        self.name = "vt%d-%d-%d" % (os.getpid(), next(_counter), int(time.time() * 1000) % 100000)
        self.base_env = dict(env if env is not None else os.environ)
        self.base_env.pop("TMUX", None)
        self.base_env.pop("TMUX_PANE", None)
        self.base_env["TMUX_TMPDIR"] = self.dir
        self.closed = False
        self._shell_runs = 0
        atexit.register(self.close)
        self.socket = os.path.join(self.dir, "tmux-%d" % os.getuid(), self.name)
        self._watchdog = subprocess.Popen(
            ["sh", "-c", _WATCHDOG, "watchdog", str(os.getpid()), self.socket, self.dir],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        locale = []
        for key in ("LANG", "LC_ALL"):
            locale += ["-e", "%s=%s" % (key, self.base_env.get(key, "C.UTF-8"))]
        self.status_file = os.path.join(self.dir, "status")
        wrapped = self.argv
        if _wrap:
            wrapped = [sys.executable, "-c", _WRAPPER, self.status_file] + self.argv
        self.tmux("start-server", ";",
                  "set-option", "-g", "remain-on-exit", "on", ";",
                  "set-option", "-g", "history-limit", "5000", ";",
                  "new-session", "-d", "-s", "t", "-x", str(width), "-y", str(height),
                  *(["-c", cwd] if cwd else []), *locale, "--", *wrapped)

    @classmethod
    def shell(cls, env=None, width=80, height=24, cwd=None):
        env = dict(env if env is not None else os.environ)
        env["PS1"] = "$ "
        env.pop("PROMPT_COMMAND", None)
        t = cls(["bash", "--norc", "--noprofile", "--noediting"], env, width, height, cwd,
                _wrap=False)
        t.wait_for(lambda s: s.rstrip().endswith("$"))
        return t

    # -- plumbing ---------------------------------------------------------

    def tmux(self, *args, check=True):
        r = subprocess.run(["tmux", "-L", self.name, "-f", "/dev/null"] + list(args),
                           env=self.base_env, capture_output=True, timeout=30)
        if check and r.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (args[0], r.stderr.decode(errors="replace")))
        return r.stdout.decode("utf-8", errors="replace")

    def close(self):
        if self.closed:
            return
        self.closed = True
        try:
            self.tmux("kill-server", check=False)
        except Exception:
            pass
        shutil.rmtree(self.dir, ignore_errors=True)
        try:
            self._watchdog.kill()
            self._watchdog.wait(timeout=5)
        except Exception:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- input ------------------------------------------------------------

    def keys(self, *names):
        self.tmux("send-keys", "-t", "t", *names)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", "--", text)

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))

    # -- output -----------------------------------------------------------

    def screen(self, history=False):
        args = ["capture-pane", "-p", "-t", "t"]
        if history:
            args += ["-S", "-", "-E", "-"]
        return self.tmux(*args).rstrip("\n")

    def lines(self, history=False):
        return self.screen(history).split("\n")

    def screen_colors(self):
        return self.tmux("capture-pane", "-p", "-e", "-t", "t")

    def cells(self):
        return [parse_sgr_line(line) for line in self.screen_colors().split("\n")]

    def style_of(self, text, line=None):
        for row in self.cells():
            chars = "".join(c for c, _ in row)
            if line is not None and line not in chars:
                continue
            i = chars.find(text)
            if i < 0:
                continue
            styles = [row[j][1] for j in range(i, i + len(text))]
            if all(s == styles[0] for s in styles):
                return dict(styles[0])
            return None
        return None

    def record_output(self, path):
        self.tmux("pipe-pane", "-o", "-t", "t", "cat >> %s" % shlex.quote(path))

    def display(self, fmt):
        return self.tmux("display-message", "-p", "-t", "t", fmt).strip()

    def tty_settings(self):
        """termios.tcgetattr of the pane's terminal: [iflag, oflag, cflag,
        lflag, ispeed, ospeed, cc]."""
        import termios
        fd = os.open(self.display("#{pane_tty}"), os.O_RDWR | os.O_NOCTTY)
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)

    def cursor_visible(self):
        return self.display("#{cursor_flag}") == "1"

    def pane_pid(self):
        return int(self.display("#{pane_pid}"))

    def child_pids(self, pid=None):
        pid = pid or self.pane_pid()
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                return [int(p) for p in f.read().split()]
        except OSError:
            return []

    # -- waiting ----------------------------------------------------------

    def wait_for(self, cond, timeout=10, history=False):
        deadline = time.monotonic() + timeout * timeout_scale()
        pred = cond if callable(cond) else (lambda s: cond in s)
        while True:
            s = self.screen(history)
            if pred(s):
                return s
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %r; screen:\n%s" % (cond, s))
            time.sleep(POLL)

    def wait_gone(self, text, timeout=10):
        return self.wait_for(lambda s: text not in s, timeout)

    def wait_exit(self, timeout=10):
        deadline = time.monotonic() + timeout * timeout_scale()
        while True:
            try:
                with open(self.status_file) as f:
                    status, sig = f.read().split()
                return Exit(None if status == "-" else int(status), None if sig == "-" else int(sig))
            except OSError:
                pass
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for exit; screen:\n%s" % self.screen())
            time.sleep(POLL)

    def program_pid(self, timeout=10):
        """The pid of the program itself (the child of the pane's process)."""
        deadline = time.monotonic() + timeout * timeout_scale()
        while True:
            kids = self.child_pids()
            if kids:
                return kids[0]
            if time.monotonic() > deadline:
                raise AssertionError("no program process; screen:\n%s" % self.screen())
            time.sleep(POLL)

    # -- shell mode -------------------------------------------------------

    def run_in_shell(self, command, status="$?"):
        if not isinstance(command, str):
            command = " ".join(shlex.quote(a) for a in command)
        self._shell_runs += 1
        self.type("%s; echo __status=%s__%d" % (command, status, self._shell_runs))
        self.keys("Enter")

    def last_status(self, timeout=10):
        """Waits for the shell's prompt, then asks it for $? of the command
        line before (for a command list that the shell abandoned, as bash
        does when a child dies of SIGINT)."""
        self.wait_for(lambda s: s.rstrip().split("\n")[-1] == "$", timeout)
        self._shell_runs += 1
        self.type("echo __status=$?__%d" % self._shell_runs)
        self.keys("Enter")
        return self.wait_shell_status(timeout)

    def wait_shell_status(self, timeout=10):
        pat = re.compile(r"^__status=(\d+)__%d$" % self._shell_runs, re.M)
        s = self.wait_for(lambda s: pat.search(s) is not None, timeout, history=True)
        return int(pat.search(s).group(1))


# -- SGR replay ------------------------------------------------------------

_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESC = re.compile(r"\x1b(\[[0-9;:?]*[A-Za-z]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][A-Za-z0-9]|.)")

_FLAGS_ON = {1: "bold", 2: "faint", 3: "italic", 4: "underline", 5: "blink", 6: "blink",
             7: "reverse", 8: "hidden", 9: "strike"}
_FLAGS_OFF = {22: ("bold", "faint"), 23: ("italic",), 24: ("underline",), 25: ("blink",),
              27: ("reverse",), 28: ("hidden",), 29: ("strike",)}


def apply_sgr(state, params):
    """Applies one SGR parameter string ("1;36", "38;5;6", "") to state."""
    nums = []
    for p in params.split(";") if params else ["0"]:
        main = p.split(":")[0]
        nums.append(int(main) if main else 0)
        if ":" in p and nums[-1] in (38, 48, 58):
            sub = [int(x) if x else 0 for x in p.split(":")[1:]]
            if sub[:1] == [2] and len(sub) >= 5:
                del sub[1]  # the colour-space id of the colon form
            _extended(state, nums.pop(), sub)
    i = 0
    while i < len(nums):
        n = nums[i]
        if n == 0:
            state.clear()
        elif n in _FLAGS_ON:
            state[_FLAGS_ON[n]] = True
        elif n in _FLAGS_OFF:
            for k in _FLAGS_OFF[n]:
                state.pop(k, None)
        elif 30 <= n <= 37 or 90 <= n <= 97:
            state["fg"] = n
        elif n == 39:
            state.pop("fg", None)
        elif 40 <= n <= 47 or 100 <= n <= 107:
            state["bg"] = n
        elif n == 49:
            state.pop("bg", None)
        elif n in (38, 48, 58):
            rest = nums[i + 1:]
            used = _extended(state, n, rest)
            i += used
        i += 1
    return state


def _extended(state, n, rest):
    key = {38: "fg", 48: "bg", 58: "ul"}[n]
    if rest[:1] == [5] and len(rest) >= 2:
        idx = rest[1]
        # The 16 basic colours map back onto their SGR numbers.
        base = 30 if key == "fg" else 40
        if key != "ul" and idx < 8:
            state[key] = base + idx
        elif key != "ul" and idx < 16:
            state[key] = base + 60 + idx - 8
        else:
            state[key] = ("256", idx)
        return 2
    if rest[:1] == [2] and len(rest) >= 4:
        state[key] = ("rgb",) + tuple(rest[1:4])
        return 4
    return len(rest)


def parse_sgr_line(line, state=None):
    """One line of capture-pane -e output as a list of (char, style)."""
    state = {} if state is None else state
    out = []
    i = 0
    while i < len(line):
        if line[i] == "\x1b":
            m = _SGR.match(line, i)
            if m:
                apply_sgr(state, m.group(1))
                i = m.end()
                continue
            m = _OTHER_ESC.match(line, i)
            i = m.end() if m else i + 1
            continue
        out.append((line[i], tuple(sorted(state.items()))))
        i += 1
    return [(c, tuple(s)) for c, s in out]


if __name__ == "__main__":
    sys.exit("tmuxdriver is a helper module for the *_test.py files")
