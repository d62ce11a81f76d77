"""The staleness warning at a real terminal: yellow when colour is on, plain
with TERM=dumb. Runs the binary inside tmux, one fresh server per case."""

import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture  # noqa: E402
import gitfixture as gf  # noqa: E402
from tmuxdriver import Tmux, parse_sgr_line  # noqa: E402

WARNING = "VESK repository is older than 2 weeks, consider updating it with -u option."


class CloneProgressAtATerminalTest(unittest.TestCase):
    def test_one_line_per_phase_redrawn_in_place(self):
        root = gf.TempDir()
        self.addCleanup(root.__exit__, None, None, None)
        gf.make_big_repo(os.path.join(root.path, "pages-up"), 256 * 1024)
        home = os.path.join(root.path, "home")
        os.makedirs(home)
        with gf.GitHttpServer(root.path) as server:
            env = fixture.clean_env(home, VESK_REPOSITORY=server.url("pages-up"))
            tmux = Tmux([fixture.BINARY], env=env, width=100, height=30)
            self.addCleanup(tmux.close)
            self.assertEqual(tmux.wait_exit(timeout=60).status, 0)
        screen = tmux.screen()
        lines = screen.splitlines()
        # The server's own progress and ours are each redrawn in place; a
        # server message in the middle of ours ends our line first, so that
        # one may start again below it.
        for phase, most in (("Counting objects:", 1), ("Receiving objects:", 2), ("Checking out files:", 1)):
            drawn = [line for line in lines if line.startswith(phase)]
            self.assertTrue(1 <= len(drawn) <= most, "%s redrawn in place:\n%s" % (phase, screen))
            self.assertRegex(drawn[-1], r"100% \(\d+/\d+\).*done\.$")
        self.assertIn("Successfully cloned into: " + fixture.repo_dir(home), lines)


class BannerAtATerminalTest(unittest.TestCase):
    ART = ("/ /__  /  /", "__  __ ___   __   / //_/_/__/_", "\\ \\/ // _ \\ _\\ \\ /  ,\\  /  /",
           " \\__/ \\__, /___//_/ \\_\\")

    def test_banner_colours(self):
        root = gf.TempDir()
        self.addCleanup(root.__exit__, None, None, None)
        up = gf.make_page_repo(os.path.join(root.path, "pages-up"))
        for term, colours in (("xterm-256color", (36, 36, 94, 94)), ("dumb", None)):
            with self.subTest(term=term):
                home = os.path.join(root.path, "home-" + term)
                os.makedirs(home)
                env = fixture.clean_env(home, VESK_REPOSITORY="file://" + up)
                tmux = Tmux(["env", "TERM=" + term, fixture.BINARY], env=env, width=100, height=30)
                self.addCleanup(tmux.close)
                self.assertEqual(tmux.wait_exit(timeout=60).status, 0)
                # tmux writes a colour where it changes, not on every line:
                # carry it over from line to line.
                state = {}
                rows = [parse_sgr_line(line, state) for line in tmux.screen_colors().split("\n")]
                for art, colour in zip(self.ART, colours or (None,) * len(self.ART)):
                    row = next(r for r in rows if art in "".join(c for c, _ in r))
                    start = "".join(c for c, _ in row).index(art)
                    styles = {dict(st).get("fg") for _, st in row[start:start + len(art)]}
                    self.assertEqual(styles, {colour}, "%r in\n%s" % (art, tmux.screen()))


class StaleWarningAtATerminalTest(unittest.TestCase):
    def test_warning_colour(self):
        for term, yellow in (("xterm-256color", True), ("dumb", False)):
            with self.subTest(term=term):
                home = fixture.make_home()
                self.addCleanup(shutil.rmtree, home, True)
                when = time.time() - 15 * 24 * 3600
                os.utime(fixture.repo_dir(home), (when, when))
                # tmux sets TERM in the pane itself.
                # Should the clone in place go unseen, nothing is cloned from
                # anywhere but a missing local path.
                env = fixture.clean_env(home, VESK_REPOSITORY=os.path.join(home, "no-upstream"))
                tmux = Tmux(["env", "TERM=" + term, fixture.BINARY, "tar"], env=env, width=100, height=30)
                self.addCleanup(tmux.close)
                tmux.wait_for("<ctrl-c> to exit")
                tmux.keys("C-c")
                self.assertEqual(tmux.wait_exit().status, 0)
                self.assertEqual(tmux.lines()[0], WARNING)
                self.assertEqual(tmux.style_of(WARNING), {"fg": 33} if yellow else {})


if __name__ == "__main__":
    unittest.main()
