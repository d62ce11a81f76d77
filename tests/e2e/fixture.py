"""Shared helpers for the end-to-end tests: where the built binary is, and
throwaway homes whose repository directory holds pages, so that no test run
ever reaches for the network."""

import os
import shutil
import stat
import subprocess
import tempfile

SOURCE_DIR = os.environ.get(
    "VESK_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
)
BINARY = os.environ.get("VESK_BINARY", os.path.join(SOURCE_DIR, "build", "vesk"))
EXAMPLE_PAGES = os.path.join(SOURCE_DIR, "examples", "pages")
# A sanitizer build: its runtime opens descriptors of its own (a pipe to test
# whether memory can be read), so a test that leaves the program none cannot
# run there.
INSTRUMENTED = os.environ.get("VESK_INSTRUMENTED", "0") == "1"


def tree(root, times=True):
    """Every path below root with its kind, size and (with times)
    modification time."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            entry = (stat.S_IFMT(st.st_mode), st.st_size)
            out[os.path.relpath(path, root)] = entry + ((st.st_mtime_ns,) if times else ())
    return out


def repo_dir(home):
    """The repository directory vesk uses for this HOME."""
    return os.path.join(home, ".local", "share", "vesk")


def make_home(pages=EXAMPLE_PAGES, extra=None):
    """A temporary HOME whose repository directory holds a copy of `pages`
    (a directory with common/ and linux/ ...). `extra` maps relative paths
    below pages/ to file contents (str or bytes). Returns the HOME path; the
    caller removes it (see TempHome)."""
    home = tempfile.mkdtemp(prefix="vesk-home-")
    dest = os.path.join(repo_dir(home), "pages")
    if pages:
        shutil.copytree(pages, dest)
    else:
        os.makedirs(dest)
    for rel, content in (extra or {}).items():
        path = os.path.join(dest, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content.encode() if isinstance(content, str) else content)
    return home


class TempHome:
    """Context manager around make_home."""

    def __init__(self, pages=EXAMPLE_PAGES, extra=None):
        self.home = make_home(pages, extra)

    def __enter__(self):
        return self.home

    def __exit__(self, *exc):
        shutil.rmtree(self.home, ignore_errors=True)


def clean_env(home, **overrides):
    """An environment with only what vesk needs: PATH, HOME, a UTF-8 locale
    and TERM; VESK_ variables of the caller's own are not passed on."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": home,
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "TERM": "xterm-256color",
        # Shells that tests start at a terminal save no history into HOME
        # (they could do so after the test has removed it).
        "HISTFILE": "",
    }
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    for key, value in overrides.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def run_into_closed_pipe(args, home, timeout=60, **env):
    """Runs the binary as run_vesk does, with standard output a pipe whose
    reader has already gone (vesk ... | true); returns CompletedProcess with
    bytes stderr."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        return subprocess.run([BINARY] + list(args), stdin=subprocess.DEVNULL, stdout=write_end,
                              stderr=subprocess.PIPE, env=clean_env(home, **env), timeout=timeout,
                              start_new_session=True)
    finally:
        os.close(write_end)


def run_vesk(args, home, stdin=subprocess.DEVNULL, timeout=60, **env):
    """Runs the binary with a clean environment and no terminal; returns
    CompletedProcess with bytes stdout and stderr."""
    return subprocess.run(
        [BINARY] + list(args),
        stdin=stdin,
        capture_output=True,
        env=clean_env(home, **env),
        timeout=timeout,
        # No controlling terminal, wherever the tests are started from: the
        # screens of a run would otherwise go to it.
        start_new_session=True,
    )


def assert_terminal_given_back(test, t, before):
    """Asserts that the shell in the tmux pane t has its terminal back as it
    was (`before`, from t.tty_settings()): the same settings, line editing,
    signals and echo on, the cursor visible, and typed text echoed again."""
    import termios

    after = t.tty_settings()
    test.assertEqual(after, before)
    lflags = termios.ISIG | termios.ICANON | termios.ECHO | termios.IEXTEN
    test.assertEqual(after[3] & lflags, lflags)
    test.assertTrue(t.cursor_visible())
    t.type("echo-check")
    t.wait_for("$ echo-check")
    t.keys("C-u")


def vesk_pid(t):
    """The pid of the built vesk that the pane of tmux driver t runs (in a
    command substitution's subshell, a widget's, or straight), found down
    the pane's process tree; None when none runs."""
    todo = [t.pane_pid()]
    while todo:
        pid = todo.pop()
        try:
            if os.path.realpath("/proc/%d/exe" % pid) == os.path.realpath(BINARY):
                return pid
        except OSError:
            pass
        todo += t.child_pids(pid)
    return None
