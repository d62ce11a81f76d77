"""A first run with pages from archives at a real terminal: the banner, one
progress line per download redrawn in place, then the list of the page,
and Ctrl-C during a stalled download gives the terminal back with the
pages as they were. Runs the binary inside tmux."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import archivefixture as af  # noqa: E402
import fixture  # noqa: E402
import gitfixture as gf  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

SCALE = float(os.environ.get("VESK_TEST_TIMEOUT_SCALE", "1"))
INFO = "<ctrl-c> to exit, < / > to search."


class ArchivesAtATerminalTest(unittest.TestCase):
    def setUp(self):
        self._tmp = gf.TempDir(prefix="vesk-archives-tty-")
        self.addCleanup(self._tmp.__exit__, None, None, None)
        self.root = self._tmp.path
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.folder = os.path.join(self.root, "published")
        trees = af.default_trees()
        # Enough bytes for the line to be drawn more than once.
        for i in range(300):
            trees["pages"]["linux/filler%03d.md" % i] = b"# filler\n\n> " + os.urandom(3000).hex().encode() + b"\n"
        af.publish(self.folder, trees)
        self.server = af.ArchiveServer(self.folder).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def test_first_run_draws_a_line_per_download_then_the_list(self):
        env = fixture.clean_env(self.home, VESK_ARCHIVES=self.server.url(), LANG="de_DE.UTF-8")
        tmux = Tmux([fixture.BINARY, "tar"], env=env, width=100, height=40)
        self.addCleanup(tmux.close)
        tmux.wait_for(INFO, timeout=30 * SCALE, history=True)
        lines = tmux.lines(history=True)
        for name in ("pages.zip", "pages.de.zip"):
            drawn = [line for line in lines if line.startswith("Downloading %s:" % name)]
            self.assertEqual(len(drawn), 1, "redrawn in place:\n" + "\n".join(lines))
            self.assertRegex(drawn[0], r"100% \(.+ of .+\) \| .+/s, done\.$")
        self.assertIn("Successfully downloaded into: " + fixture.repo_dir(self.home), lines)
        self.assertIn("Archivierungswerkzeug.", tmux.screen())
        tmux.keys("C-c")
        self.assertEqual(tmux.wait_exit(timeout=10 * SCALE).status, 0)

    def test_ctrl_c_during_a_download_leaves_nothing_behind(self):
        env = fixture.clean_env(self.home, VESK_ARCHIVES=self.server.url("stall"))
        tmux = Tmux.shell(env=env, width=100, height=30)
        self.addCleanup(tmux.close)
        before = tmux.tty_settings()
        tmux.run_in_shell([fixture.BINARY, "tar"])
        self.assertTrue(self.server.stalled.wait(30 * SCALE), "the download never began")
        tmux.keys("C-c")
        self.assertEqual(tmux.last_status(timeout=10 * SCALE), 130)
        self.assertFalse(os.path.exists(fixture.repo_dir(self.home)))
        self.assertEqual(os.listdir(os.path.dirname(fixture.repo_dir(self.home))), [])
        self.assertEqual(tmux.tty_settings(), before)


if __name__ == "__main__":
    unittest.main()
