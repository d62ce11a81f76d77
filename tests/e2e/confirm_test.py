"""The confirmation question and the run of the finished command, at a real
terminal: the whole typical run on the example pages (pick a tar tip, fill
in a real archive, confirm with Enter, see tar's work and status 0), an
answer typed ahead with the last argument, and Ctrl-C while the command
runs."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture  # noqa: E402
from tmuxdriver import Tmux, timeout_scale  # noqa: E402

# A page whose tip runs a script: it prints a line, leaves a mark that it
# runs, and sleeps.
SLOW_PAGE = """# slow

> Print a line, then wait.

- Run a script that prints and waits:

`sh {{script}}`
"""


class Work:
    """A working directory holding backup.tar (one file, hello.txt, whose
    copy outside the archive is gone)."""

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="vesk-confirm-")
        with open(os.path.join(self.dir, "hello.txt"), "w") as f:
            f.write("hello\n")
        subprocess.run(["tar", "-cf", "backup.tar", "hello.txt"], cwd=self.dir, check=True)
        os.remove(os.path.join(self.dir, "hello.txt"))
        return self.dir

    def __exit__(self, *exc):
        shutil.rmtree(self.dir, ignore_errors=True)


def pick(t, search):
    """Searches the list for the text and picks the first tip."""
    t.wait_for("to search.")
    t.type("/")
    t.type(search)
    t.wait_for(lambda s: ("/" + search) in s or search in s)
    t.keys("Enter")


def list_archive(t):
    """Runs vesk tar in the pane's shell and picks the verbose listing, up to
    its argument line."""
    t.run_in_shell([fixture.BINARY, "tar"])
    pick(t, "verbosely")
    t.wait_for("$ source.tar ->")


class ConfirmTerminalTest(unittest.TestCase):
    def test_typical_run_extracts_the_archive(self):
        with fixture.TempHome() as home, Work() as work:
            with Tmux.shell(env=fixture.clean_env(home), cwd=work) as t:
                t.run_in_shell([fixture.BINARY, "tar"])
                pick(t, "into the current")
                t.wait_for("$ archive ->")
                t.type("backup.tar")
                t.wait_for("-> backup.tar")
                t.keys("Enter")
                t.wait_for("? tar -xf backup.tar [Y/n]")
                style = t.style_of("?", line="[Y/n]")
                self.assertEqual(style.get("fg"), 32, style)
                self.assertTrue(style.get("bold"), style)
                t.keys("Enter")
                self.assertEqual(t.wait_shell_status(), 0, t.screen())
                with open(os.path.join(work, "hello.txt")) as f:
                    self.assertEqual(f.read(), "hello\n")

    def test_listing_shows_tar_output_and_no_answer_runs_nothing(self):
        cases = [("\r", True), ("y\r", True), ("n\r", False), ("no thanks\r", False)]
        with fixture.TempHome() as home, Work() as work:
            for answer, runs in cases:
                with self.subTest(answer=answer), \
                        Tmux.shell(env=fixture.clean_env(home), cwd=work) as t:
                    list_archive(t)
                    t.type("backup.tar")
                    t.keys("Enter")
                    t.wait_for("[Y/n]")
                    t.type(answer)
                    self.assertEqual(t.wait_shell_status(), 0, t.screen())
                    listed = any(l.startswith("-rw") and l.endswith("hello.txt")
                                 for l in t.lines())
                    self.assertEqual(listed, runs, t.screen())

    def test_ctrl_d_at_the_question_runs_nothing(self):
        # Ctrl-D backs out, also after a "y" that Enter never sent.
        with fixture.TempHome() as home, Work() as work:
            for typed, keys in [("", ["C-d"]), ("y", ["C-d", "C-d"])]:
                with self.subTest(typed=typed, keys=keys), \
                        Tmux.shell(env=fixture.clean_env(home), cwd=work) as t:
                    list_archive(t)
                    t.type("backup.tar")
                    t.keys("Enter")
                    t.wait_for("? tar -tvf backup.tar [Y/n]")
                    t.type(typed)
                    t.keys(*keys)
                    self.assertEqual(t.wait_shell_status(), 0, t.screen())
                    screen = t.screen()
                    # The question as it was, its row ended.
                    self.assertIn(("? tar -tvf backup.tar [Y/n] " + typed).rstrip() + "\n__status=0",
                                  screen)
                    self.assertFalse(any(l.endswith("hello.txt") for l in t.lines()), screen)

    def test_a_page_command_with_a_nul_byte_is_refused_before_the_question(self):
        # Run, "--force" would reach the program and "-with-lease" would not.
        page = "# nul\n\n> NUL.\n\n- Push:\n\n`echo --force\x00-with-lease {{x}}`\n"
        with fixture.TempHome(extra={"common/nul.md": page}) as home, Work() as work:
            with Tmux.shell(env=fixture.clean_env(home), cwd=work) as t:
                t.run_in_shell([fixture.BINARY, "nul"])
                t.wait_for("to search.")
                t.keys("Enter")
                self.assertEqual(t.wait_shell_status(), 1, t.screen())
                screen = t.screen()
                self.assertIn("the command from the page nul holds a NUL byte", screen)
                self.assertNotIn("[Y/n]", screen)
                self.assertNotIn("->", screen)

    def test_failing_command_shows_its_own_complaint_then_the_failure(self):
        with fixture.TempHome() as home, Work() as work:
            with Tmux.shell(env=fixture.clean_env(home), cwd=work) as t:
                t.run_in_shell("%s ls 2>err.txt" % fixture.BINARY)
                pick(t, "human")
                t.wait_for("$ path ->")
                t.type("missing")
                t.keys("Enter")
                t.wait_for("? ls -lh missing [Y/n]")
                t.keys("Enter")
                self.assertEqual(t.wait_shell_status(), 1, t.screen())
                # ls writes its complaint to the standard error itself; the
                # failure follows it there.
                with open(os.path.join(work, "err.txt")) as f:
                    err = f.read()
                self.assertTrue(err.startswith("ls: cannot access 'missing'"), err)
                self.assertTrue(err.endswith("\nexit status 2\n"), err)

    def test_answer_typed_ahead_with_the_last_argument(self):
        # The last argument, Enter, the answer and Enter go in one write,
        # before the question is there.
        cases = [("y", True), ("", True), ("n", False)]
        with fixture.TempHome() as home, Work() as work:
            for answer, runs in cases:
                with self.subTest(answer=answer), \
                        Tmux.shell(env=fixture.clean_env(home), cwd=work) as t:
                    list_archive(t)
                    t.type("backup.tar\r" + answer + "\r")
                    self.assertEqual(t.wait_shell_status(), 0, t.screen())
                    screen = t.screen()
                    self.assertIn(("? tar -tvf backup.tar [Y/n] " + answer).rstrip() + "\n", screen)
                    listed = any(l.startswith("-rw") and l.endswith("hello.txt")
                                 for l in t.lines())
                    self.assertEqual(listed, runs, screen)

    def test_ctrl_c_while_the_command_runs(self):
        with fixture.TempHome(extra={"common/slow.md": SLOW_PAGE}) as home, Work() as work:
            mark = os.path.join(work, "running")
            with open(os.path.join(work, "slow.sh"), "w") as f:
                f.write("echo printed before\n: > %s\nexec sleep 60\n" % mark)
            with Tmux.shell(env=fixture.clean_env(home), cwd=work) as t:
                t.run_in_shell([fixture.BINARY, "slow"])
                t.wait_for("to search.")
                t.keys("Enter")
                t.wait_for("$ script ->")
                t.type("slow.sh")
                t.keys("Enter")
                t.wait_for("? sh slow.sh [Y/n]")
                t.keys("Enter")
                deadline = time.monotonic() + 10 * timeout_scale()
                while not os.path.exists(mark):
                    self.assertLess(time.monotonic(), deadline, t.screen())
                    time.sleep(0.02)
                started = time.monotonic()
                t.keys("C-c")
                self.assertEqual(t.wait_shell_status(), 1, t.screen())
                self.assertLess(time.monotonic() - started, 30)
                # The output was shown as it was written; the terminal
                # echoes ^C after it, then the failure follows.
                lines = t.lines()
                shown = [i for i, l in enumerate(lines) if l == "printed before"]
                self.assertEqual(len(shown), 1, lines)
                self.assertEqual(lines[shown[0] + 1], "^Csignal: interrupt", lines)
                self.assertTrue(any(l.startswith("? sh slow.sh [Y/n]") for l in lines), lines)


if __name__ == "__main__":
    unittest.main()
