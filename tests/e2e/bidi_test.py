"""Bidirectional controls (embeddings, overrides, isolates) in page text,
file names and typed values never reach the terminal: the page's
description, the list, static output, the argument line with its menu and
the question show each as U+FFFD, and what runs is what was typed."""

import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))

import fixture  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

INFO = "<ctrl-c> to exit, < / > to search."
BIDI = re.compile("[\u202a-\u202e\u2066-\u2069]")
R = "\ufffd"

PAGES = {
    "common/bidi.md": (
        "# bidi\n\n> Shows \u202eevil\u202c text.\n\n"
        "- Show \u2067a\u2069 file:\n\n`cat {{file.txt}}`\n\n"
        "- Print \u202dit:\n\n`echo \u2066{{say\u202a}}`\n"
    ),
}


class BidiControlsTest(unittest.TestCase):
    def setUp(self):
        home_ctx = fixture.TempHome(extra=PAGES)
        self.home = home_ctx.__enter__()
        self.addCleanup(home_ctx.__exit__, None, None, None)
        self.work = tempfile.mkdtemp(prefix="vesk-bidi-")
        self.addCleanup(shutil.rmtree, self.work, True)
        with open(os.path.join(self.work, "a\u202etxt.sh"), "w") as f:
            f.write("hidden\n")
        self.raw = os.path.join(self.work, "..", os.path.basename(self.work) + ".out")
        self.addCleanup(lambda: os.path.exists(self.raw) and os.remove(self.raw))

    def shell(self):
        env = fixture.clean_env(self.home, VESK_REPOSITORY=os.path.join(self.home, "no-upstream"))
        t = Tmux.shell(env=env, width=80, height=30, cwd=self.work)
        self.addCleanup(t.close)
        t.record_output(self.raw)
        return t

    def assertNoBidiReachedTheTerminal(self):
        with open(self.raw, "rb") as f:
            out = f.read().decode("utf-8", errors="replace")
        self.assertIsNone(BIDI.search(out), ascii(out))

    def test_list_argument_menu_and_question(self):
        t = self.shell()
        t.run_in_shell([fixture.BINARY, "bidi"])
        t.wait_for(INFO)
        screen = t.screen()
        self.assertIn("Shows %sevil%s text." % (R, R), screen)
        self.assertIn("Show %sa%s file" % (R, R), screen)
        self.assertIn("echo %ssay%s" % (R, R), screen)
        t.keys("Enter")
        t.wait_for("$ file.txt ->")
        t.keys("Tab")
        t.wait_for(lambda s: any(l.strip() == "a%stxt.sh" % R for l in s.split("\n")))
        t.keys("Tab")
        t.wait_for("$ file.txt -> a%stxt.sh" % R)
        t.type("\u2068")  # typed too: the value holds it as typed
        t.wait_for("$ file.txt -> a%stxt.sh%s" % (R, R))
        t.keys("BSpace", "Enter")
        t.wait_for("? cat a%stxt.sh [Y/n]" % R)
        t.type("\r")
        # The file the name stands for was run with the name as typed.
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn("hidden", t.screen())
        self.assertNoBidiReachedTheTerminal()

    def test_an_argument_name_in_the_line(self):
        t = self.shell()
        t.run_in_shell([fixture.BINARY, "bidi"])
        t.wait_for(INFO)
        t.keys("Down")
        t.wait_for("> Print")
        t.keys("Enter")
        t.wait_for("$ say%s ->" % R)
        t.type("hi")
        # The control glued before the placeholder stands faint before the
        # text, shown as U+FFFD like everything else.
        t.wait_for("$ say%s -> %shi" % (R, R))
        t.keys("Enter")
        t.wait_for("? echo %shi [Y/n]" % R)
        t.type("n\r")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertNoBidiReachedTheTerminal()

    def test_static_output(self):
        t = self.shell()
        t.run_in_shell([fixture.BINARY, "-s", "bidi"])
        self.assertEqual(t.wait_shell_status(), 0)
        screen = t.screen()
        self.assertIn("Shows %sevil%s text." % (R, R), screen)
        self.assertIn("Show %sa%s file" % (R, R), screen)
        self.assertIn("Print %sit" % R, screen)
        self.assertIn("echo %ssay%s" % (R, R), screen)
        self.assertNoBidiReachedTheTerminal()


if __name__ == "__main__":
    unittest.main()
