"""Finding pages from the command line, with the built binary."""

import os
import subprocess
import unittest

from fixture import BINARY, TempHome, clean_env, repo_dir, run_vesk

NOT_FOUND = (
    b"could not read page: This page (%s) doesn't exist yet!\n"
    b"Submit new pages here: https://github.com/vesk-pages/vesk\n"
)


class LookupTest(unittest.TestCase):
    def test_named_page_prints_its_description(self):
        with TempHome() as home:
            r = run_vesk(["tar"], home)
            self.assertTrue(
                r.stdout.startswith(
                    b"Archiving utility.\nOften combined with a compression method, such as gzip or bzip2.\n"
                ),
                r.stdout,
            )

    def test_words_are_joined_with_a_dash(self):
        with TempHome() as home:
            r = run_vesk(["git", "commit"], home)
            self.assertTrue(r.stdout.startswith(b"Commit files to the repository.\n"), r.stdout)

    def test_platform_page_when_common_has_none(self):
        with TempHome() as home:
            r = run_vesk(["free"], home)
            self.assertTrue(r.stdout.startswith(b"Display the amount of free"), r.stdout)

    def test_missing_page(self):
        with TempHome() as home:
            r = run_vesk(["nosuchcommand"], home)
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stdout, b"")
            self.assertEqual(r.stderr, NOT_FOUND % b"nosuchcommand")
            r = run_vesk(["no", "such"], home)
            self.assertEqual(r.stderr, NOT_FOUND % b"no-such")

    def test_unrecognised_platform_stops_only_when_needed(self):
        with TempHome() as home:
            r = run_vesk(["tar"], home, VESK_OS="OSX")
            self.assertTrue(r.stdout.startswith(b"Archiving utility."), r.stdout)
            r = run_vesk(["nosuchcommand"], home, VESK_OS="OSX")
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stdout, b"Operating system couldn't be recognized\n")
            self.assertEqual(r.stderr, b"")

    def test_other_platform_directory(self):
        with TempHome(extra={"osx/pbcopy.md": "# pbcopy\n\n> Copy to the clipboard.\n"}) as home:
            r = run_vesk(["pbcopy"], home, VESK_OS="Darwin")
            self.assertTrue(r.stdout.startswith(b"Copy to the clipboard.\n"), r.stdout)
            self.assertNotIn(b"is for osx", r.stderr)
            # On another platform the page is still found, with a note.
            r = run_vesk(["pbcopy"], home)
            self.assertTrue(r.stdout.startswith(b"Copy to the clipboard.\n"), r.stdout)
            self.assertTrue(r.stderr.startswith(b"This page (pbcopy) is for osx, not for linux.\n"),
                            r.stderr)

    def test_page_without_repository_directory_files(self):
        with TempHome(pages=None) as home:
            self.assertTrue(os.path.isdir(repo_dir(home)))
            r = run_vesk(["tar"], home)
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stderr, NOT_FOUND % b"tar")

    def test_all_pages_without_room_for_reading_threads(self):
        # A stack limit above the address-space limit: the process runs, but
        # no thread can get its stack. Every page is still read, on the one
        # thread there is, and printed with no terminal at all.
        limits = "ulimit -v 1000000 -s 2000000"
        pages = {"common/p%03d.md" % i: "# p%03d\n\n> Page %d.\n\n- Tip %d\n\n`echo %d`\n"
                 % (i, i, i, i) for i in range(200)}
        with TempHome(pages=None, extra=pages) as home:
            probe = subprocess.run(["bash", "-c", "%s && exec %s --version" % (limits, BINARY)],
                                   capture_output=True, env=clean_env(home), timeout=30)
            if probe.returncode != 0:
                self.skipTest("the binary does not run under these limits (a sanitizer build)")
            r = subprocess.run(["bash", "-c", "%s && exec %s -s" % (limits, BINARY)],
                               stdin=subprocess.DEVNULL, capture_output=True,
                               env=clean_env(home), timeout=60)
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            for i in range(200):
                self.assertIn(b"\n  echo %d\n" % i, r.stdout)
            self.assertEqual(r.stdout.count(b"  Tip"), 200)


if __name__ == "__main__":
    unittest.main()
