"""The staleness warning at a real terminal: yellow when colour is on, plain
with TERM=dumb. Runs the binary inside tmux, one fresh server per case."""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture  # noqa: E402
import gitfixture as gf  # noqa: E402

SCALE = float(os.environ.get("VESK_TEST_TIMEOUT_SCALE", "1"))
WARNING = "VESK repository is older than 2 weeks, consider updating it with -u option."
DONE = "__vesk_done__"


class Tmux:
    """One tmux server of its own (fresh -L name, no configuration) whose
    single pane runs a shell command; removed with its socket by close()."""

    def __init__(self, command):
        base = os.environ.get("VESK_BUILD_DIR") or tempfile.gettempdir()
        self.dir = tempfile.mkdtemp(prefix="tmux-", dir=base)
        self.env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        self.env["TMUX_TMPDIR"] = self.dir
        self.name = "vesk-%d-%d" % (os.getpid(), time.monotonic_ns())
        self.tmux("new-session", "-d", "-s", "t", "-x", "100", "-y", "30",
                  "-e", "LANG=C.UTF-8", "-e", "LC_ALL=C.UTF-8", "--", "sh", "-c", command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.name, "-f", "/dev/null"] + list(args),
                              env=self.env, capture_output=True, text=True, check=True).stdout

    def screen(self, escapes=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if escapes else []), "-t", "t")

    def wait_for(self, text, timeout=20):
        deadline = time.monotonic() + timeout * SCALE
        while time.monotonic() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.02)
        raise AssertionError("%r never appeared; screen:\n%s" % (text, self.screen()))

    def close(self):
        subprocess.run(["tmux", "-L", self.name, "-f", "/dev/null", "kill-server"],
                       env=self.env, capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


def pane_command(env, args):
    """A shell command for the pane: vesk with exactly env, then a marker
    with its exit status; the pane ends by itself soon after, so that a
    killed test leaves no server behind."""
    return "env -i %s %s; echo %s$?; exec sleep %d" % (
        " ".join(shlex.quote("%s=%s" % kv) for kv in env.items()),
        " ".join(shlex.quote(a) for a in [fixture.BINARY] + args), DONE, int(30 * SCALE))


class CloneProgressAtATerminalTest(unittest.TestCase):
    def test_one_line_per_phase_redrawn_in_place(self):
        root = gf.TempDir()
        self.addCleanup(root.__exit__, None, None, None)
        gf.make_big_repo(os.path.join(root.path, "pages-up"), 256 * 1024)
        home = os.path.join(root.path, "home")
        os.makedirs(home)
        with gf.GitHttpServer(root.path) as server:
            env = fixture.clean_env(home, VESK_REPOSITORY=server.url("pages-up"))
            tmux = Tmux(pane_command(env, []))
            self.addCleanup(tmux.close)
            screen = tmux.wait_for(DONE + "0", timeout=60)
        lines = screen.splitlines()
        # The server's own progress and ours are each redrawn in place; a
        # server message in the middle of ours ends our line first, so that
        # one may start again below it.
        for phase, most in (("Counting objects:", 1), ("Receiving objects:", 2), ("Checking out files:", 1)):
            drawn = [line for line in lines if line.startswith(phase)]
            self.assertTrue(1 <= len(drawn) <= most, "%s redrawn in place:\n%s" % (phase, screen))
            self.assertRegex(drawn[-1], r"100% \(\d+/\d+\).*done\.$")
        self.assertIn("Successfully cloned into: " + fixture.repo_dir(home), lines)


class StaleWarningAtATerminalTest(unittest.TestCase):
    def test_warning_colour(self):
        for term, yellow in (("xterm-256color", True), ("dumb", False)):
            with self.subTest(term=term):
                home = fixture.make_home()
                self.addCleanup(shutil.rmtree, home, True)
                when = time.time() - 15 * 24 * 3600
                os.utime(fixture.repo_dir(home), (when, when))
                tmux = Tmux(pane_command(fixture.clean_env(home, TERM=term), ["tar"]))
                self.addCleanup(tmux.close)
                screen = tmux.wait_for(DONE + "0")
                self.assertEqual(screen.splitlines()[0], WARNING)
                styled = tmux.screen(escapes=True).splitlines()[0]
                if yellow:
                    self.assertRegex(styled, r"^\x1b\[(0;)?33m" + WARNING)
                else:
                    self.assertNotIn("\x1b", styled)


if __name__ == "__main__":
    unittest.main()
