"""The word search in the list at a terminal: Ctrl-T switches it on and off
(in search mode and outside it), VESK_SEARCH=words starts with it, the help
screen lists the key, and print mode starts all tips in word search."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture import BINARY, TempHome, clean_env, run_vesk  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

LIST = "<ctrl-c> to exit"
# No tip description holds "used memory" in order, so the fuzzy search
# finds nothing; the free page's description holds both words.
TASK = "used memory"
FREE_TIP = "Display memory in bytes"


class WordSearchTest(unittest.TestCase):
    def setUp(self):
        self.home_ctx = TempHome()
        self.home = self.home_ctx.__enter__()
        self.addCleanup(self.home_ctx.__exit__, None, None, None)

    def start(self, args=(), **env):
        t = Tmux([BINARY] + list(args), env=clean_env(self.home, VESK_OS="linux", **env))
        self.addCleanup(t.close)
        t.wait_for(LIST)
        return t

    def test_ctrl_t_switches_between_fuzzy_and_word_search(self):
        t = self.start()
        t.type("/" + TASK)
        t.wait_for("Search  " + TASK)
        t.wait_for("Not found.")
        t.keys("C-t")
        s = t.wait_for("Words  " + TASK)
        t.wait_for(FREE_TIP)
        self.assertNotIn("Not found.", t.screen())
        self.assertEqual(s.split("\n")[0].rstrip(), "Words  " + TASK + "█")
        # Outside search mode the line says which search is on, and
        # Ctrl-T works there too.
        t.type("/")
        t.wait_for(lambda s: s.split("\n")[0].rstrip() == "words /" + TASK)
        t.keys("C-t")
        t.wait_for(lambda s: s.split("\n")[0].rstrip() == " /" + TASK)
        t.wait_for("Not found.")
        t.keys("C-c")
        self.assertEqual(t.wait_exit().status, 0)

    def test_the_last_word_is_a_prefix_while_typed(self):
        t = self.start(VESK_SEARCH="words")
        t.type("/memo")
        t.wait_for("Words  memo")
        t.wait_for(FREE_TIP)
        t.keys("C-c")

    def test_vesk_search_words_starts_in_word_search_and_help_lists_the_key(self):
        t = self.start(VESK_SEARCH="words")
        self.assertEqual(t.screen().split("\n")[0].rstrip(), "words")
        t.type("?")
        t.wait_for("switch fuzzy and word search: ctrl-t")
        t.type("x")
        t.wait_for(LIST)
        t.keys("C-c")

    def test_a_page_of_its_own_has_the_word_search_too(self):
        t = self.start(["tar"])
        t.type("/")
        t.keys("C-t")
        t.type("extracting")
        t.wait_for("Words  extracting")
        t.wait_for("Extract")
        t.keys("C-c")

    def test_vesk_search_takes_only_fuzzy_or_words(self):
        for value, status in (("fuzzy", 0), ("words", 0), ("", 0), ("regex", 1)):
            with self.subTest(value=value):
                r = run_vesk(["-s", "tar"], self.home, VESK_SEARCH=value)
                if status == 0:
                    self.assertNotIn(b"VESK_SEARCH", r.stderr)
                else:
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stderr, b'VESK_SEARCH must be fuzzy or words, not "regex"\n')

    def test_print_mode_starts_all_tips_in_word_search(self):
        work = tempfile.mkdtemp(prefix="vesk-work-")
        self.addCleanup(shutil.rmtree, work, True)
        t = Tmux.shell(env=clean_env(self.home, VESK_OS="linux"), cwd=work)
        self.addCleanup(t.close)
        t.run_in_shell("x=$(%s --print); printf '<%%s>\\n' \"$x\"" % BINARY)
        t.wait_for("Words  █")
        t.type(TASK)
        t.wait_for(FREE_TIP)
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn("<free", t.screen())
        # A page named on the line keeps the fuzzy list, not in search mode.
        t.run_in_shell("x=$(%s --print tar)" % BINARY)
        s = t.wait_for(LIST)
        self.assertNotIn("Words", s)
        self.assertNotIn("Search", s)
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 130)


if __name__ == "__main__":
    unittest.main()
