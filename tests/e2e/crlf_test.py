"""Pages with CRLF line ends at a real terminal: they read as the same page
with LF line ends, in the list, the argument line, the question, print mode
and static output."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))

import fixture  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

INFO = "<ctrl-c> to exit, < / > to search."

LF = "# unpack\n\n> Unpacks archives.\n\n- Unpack an archive:\n\n`tar -xf {{archive}}`\n"
PAGES = {
    "common/unpack.md": LF.replace("\n", "\r\n"),
    "common/unpacklf.md": LF,
}


class CrlfPageTest(unittest.TestCase):
    def setUp(self):
        self.home_ctx = fixture.TempHome(extra=PAGES)
        self.home = self.home_ctx.__enter__()
        self.addCleanup(self.home_ctx.__exit__, None, None, None)
        self.env = fixture.clean_env(self.home,
                                     VESK_REPOSITORY=os.path.join(self.home, "no-upstream"))

    def shell(self):
        t = Tmux.shell(env=self.env, width=80, height=30, cwd=self.home)
        self.addCleanup(t.close)
        return t

    def test_picked_filled_and_asked_without_a_stray_backtick(self):
        t = self.shell()
        before = t.tty_settings()
        t.run_in_shell([fixture.BINARY, "unpack"])
        t.wait_for(INFO)
        lines = t.lines()
        self.assertIn("Unpacks archives.", lines)
        self.assertIn("> Unpack an archive", lines)
        self.assertIn("  tar -xf archive", lines)
        t.keys("Enter")
        t.wait_for("$ archive ->")
        t.type("backup.tar\r")
        t.wait_for("[Y/n]")
        self.assertIn("? tar -xf backup.tar [Y/n]", t.lines())
        t.type("n\r")
        self.assertEqual(t.wait_shell_status(), 0)
        fixture.assert_terminal_given_back(self, t, before)

    def test_print_mode_puts_no_backtick_or_carriage_return_on_the_line(self):
        t = self.shell()
        out = os.path.join(self.home, "cmd.txt")
        t.run_in_shell("%s --print unpack > %s" % (fixture.BINARY, out))
        t.wait_for(INFO)
        t.keys("Enter")
        t.wait_for("$ archive ->")
        t.type("backup.tar\r")
        self.assertEqual(t.wait_shell_status(), 0)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"tar -xf backup.tar\n")

    def test_static_output_is_that_of_the_lf_page(self):
        t = self.shell()
        t.run_in_shell([fixture.BINARY, "-s", "unpack"])
        self.assertEqual(t.wait_shell_status(), 0)
        lines = t.lines()
        start = lines.index("Unpacks archives.")
        self.assertEqual(lines[start:start + 3],
                         ["Unpacks archives.", "  Unpack an archive", "  tar -xf archive"])
        runs = [fixture.run_vesk(["-s", page], self.home) for page in ("unpack", "unpacklf")]
        self.assertEqual(runs[0].returncode, 0, runs[0].stderr)
        self.assertEqual(runs[0].stdout, runs[1].stdout)
        self.assertNotIn(b"\r", runs[0].stdout)


if __name__ == "__main__":
    unittest.main()
