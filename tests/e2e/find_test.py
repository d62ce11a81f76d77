"""`vesk --find WORDS...`: the best ten tips of all tips for the words as
static output, each after its page's name; plain text into a pipe; status
1 and a clear message when nothing matches; a flag of the long help and
the man page only."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture import TempHome, run_vesk  # noqa: E402

PAGES = {
    "common/unzip.md": "# unzip\n\n> Extract files from Zip archives.\n"
                       "> More information: <https://example.org/unzip>.\n\n"
                       "- Extract all files into the current directory:\n\n`unzip {{archive.zip}}`\n\n"
                       "- List the contents without extracting:\n\n`unzip -l {{archive.zip}}`\n",
    "common/zip.md": "# zip\n\n> Package and compress files into Zip archives.\n\n"
                     "- Add a folder to an archive:\n\n`zip -r {{archive.zip}} {{folder}}`\n",
    "common/bad\x1bname.md": "# bad\x1b[31mname\n\n> Unzip things.\n\n- Spaceship unzip:\n\n`x`\n",
}


class FindTest(unittest.TestCase):
    def setUp(self):
        self.ctx = TempHome(extra=PAGES)
        self.home = self.ctx.__enter__()
        self.addCleanup(self.ctx.__exit__, None, None, None)

    def find(self, *words, **env):
        return run_vesk(["--find"] + list(words), self.home, VESK_OS="linux", **env)

    def test_best_tips_each_after_its_page_name_as_plain_text(self):
        r = self.find("extract", "zip")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")
        lines = r.stdout.decode().split("\n")
        self.assertNotIn("\x1b", r.stdout.decode())
        # Three lines a tip: the page, the description, the command.
        self.assertEqual(lines[0], "unzip")
        self.assertIn(lines[1], ("  List the contents without extracting",
                                 "  Extract all files into the current directory"))
        self.assertTrue(lines[2].startswith("  unzip "), lines)
        self.assertEqual(lines[3], "unzip")
        self.assertEqual(lines[-1], "")
        self.assertEqual(len(lines), 7)

    def test_at_most_ten_tips_in_rank_order(self):
        many = {"common/t%02d.md" % i: "# t%02d\n\n> Tool.\n\n- Make a widget:\n\n`t%02d`\n" % (i, i)
                for i in range(14)}
        with TempHome(extra=many) as home:
            r = run_vesk(["--find", "widget"], home, VESK_OS="linux")
            self.assertEqual(r.returncode, 0, r.stderr)
            names = r.stdout.decode().split("\n")[0::3][:-1]
            # Equal relevance keeps the list's order.
            self.assertEqual(names, ["t%02d" % i for i in range(10)])

    def test_a_page_name_is_shown_safely(self):
        r = self.find("spaceship")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.split(b"\n")[0], "bad\ufffd[31mname".encode())

    def test_nothing_found_and_no_words(self):
        cases = [
            (["nothing", "here"], b"no tip holds the words: nothing here\n"),
            ([], b"--find needs words to search for: vesk --find extract zip\n"),
            (["  "], b"--find needs words to search for: vesk --find extract zip\n"),
        ]
        for words, message in cases:
            with self.subTest(words=words):
                r = self.find(*words)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(r.stderr, message)

    def test_shown_in_the_long_help_and_the_man_page_only(self):
        usage = run_vesk(["--help"], self.home)
        self.assertNotIn(b"--find", usage.stdout + usage.stderr)
        long = run_vesk(["--help-long"], self.home)
        self.assertIn(b"--find", long.stdout + long.stderr)
        man = run_vesk(["--help-man"], self.home)
        self.assertIn(b"find", man.stdout)


if __name__ == "__main__":
    unittest.main()
