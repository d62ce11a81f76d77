"""A name that finds no page: the not-found message as ever, then one line
on standard error with up to three close page names, or none when nothing
is close."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture import TempHome, run_vesk  # noqa: E402

SUBMIT = b"Submit new pages here: https://github.com/vesk-pages/vesk\n"
PAGES = {
    "common/docker.md": "# docker\n\n> Containers.\n\n- List them:\n\n`docker ps`\n",
    "linux/dockerd.md": "# dockerd\n\n> The daemon.\n\n- Start it:\n\n`dockerd`\n",
    "osx/tart.md": "# tart\n\n> Another platform's page.\n\n- Run:\n\n`tart`\n",
}


class DidYouMeanTest(unittest.TestCase):
    def test_close_names_after_the_not_found_message(self):
        cases = [
            (["tarr"], b"tarr", b"Did you mean: tar?\n"),
            (["git", "comit"], b"git-comit", b"Did you mean: git-commit?\n"),
            (["dokcer"], b"dokcer", b"Did you mean: docker, dockerd?\n"),
            (["qqqqqqq"], b"qqqqqqq", b""),
        ]
        with TempHome(extra=PAGES) as home:
            for words, name, line in cases:
                for flags in ([], ["-s"]):
                    with self.subTest(words=words, flags=flags):
                        r = run_vesk(flags + words, home, VESK_OS="linux")
                        self.assertEqual(r.returncode, 1)
                        self.assertEqual(r.stdout, b"")
                        self.assertEqual(r.stderr, b"could not read page: This page (" + name +
                                         b") doesn't exist yet!\n" + SUBMIT + line)


if __name__ == "__main__":
    unittest.main()
