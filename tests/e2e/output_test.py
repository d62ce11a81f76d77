"""Standard output a file or a pipe: the list, the argument lines and the
question are drawn on the terminal, and what the command writes goes to
standard output. Without any terminal the error is the one of a run whose
input is no terminal."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402


class Work:
    """A working directory holding backup.tar (one file, hello.txt)."""

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="vesk-output-")
        with open(os.path.join(self.dir, "hello.txt"), "w") as f:
            f.write("hello\n")
        subprocess.run(["tar", "-cf", "backup.tar", "hello.txt"], cwd=self.dir, check=True)
        return self.dir

    def __exit__(self, *exc):
        shutil.rmtree(self.dir, ignore_errors=True)


def listing_through_the_screens(t, command, status="$?"):
    """Runs the command line in the pane's shell, picks tar's verbose
    listing, fills in backup.tar and answers the question with Enter;
    returns the shell's status."""
    t.run_in_shell(command, status=status)
    t.wait_for("Archiving utility.")
    t.wait_for("to search.")
    t.type("/")
    t.type("verbosely")
    t.wait_for("Search  verbosely")
    t.keys("Enter")
    t.wait_for("$ source.tar ->")
    t.type("backup.tar")
    t.wait_for("-> backup.tar")
    t.keys("Enter")
    t.wait_for("? tar -tvf backup.tar [Y/n]")
    style = t.style_of("?", line="[Y/n]")
    assert style is not None and style.get("fg") == 32, style
    t.keys("Enter")
    return t.wait_shell_status()


class OutputElsewhereTest(unittest.TestCase):
    def test_into_a_file_the_screens_are_on_the_terminal(self):
        with fixture.TempHome() as home, Work() as work:
            with Tmux.shell(env=fixture.clean_env(home), cwd=work) as t:
                before = t.tty_settings()
                status = listing_through_the_screens(t, "%s tar > out.txt" % fixture.BINARY)
                self.assertEqual(status, 0, t.screen())
                with open(os.path.join(work, "out.txt")) as f:
                    written = f.read()
                # The command's output alone: no description, tip or question.
                lines = written.splitlines()
                self.assertEqual(len(lines), 1, written)
                self.assertTrue(lines[0].startswith("-rw") and lines[0].endswith("hello.txt"), written)
                self.assertNotIn("\x1b", written)
                self.assertEqual(t.display("#{wrap_flag}"), "1")
                fixture.assert_terminal_given_back(self, t, before)

    def test_into_a_pipe_the_screens_are_on_the_terminal(self):
        with fixture.TempHome() as home, Work() as work:
            with Tmux.shell(env=fixture.clean_env(home), cwd=work) as t:
                before = t.tty_settings()
                status = listing_through_the_screens(
                    t, "%s tar | head -1 | sed 's/^/piped: /'" % fixture.BINARY,
                    status="${PIPESTATUS[0]}")
                self.assertEqual(status, 0, t.screen())
                piped = [l for l in t.lines() if l.startswith("piped: ")]
                self.assertEqual(len(piped), 1, t.screen())
                self.assertTrue(piped[0].startswith("piped: -rw"), piped)
                self.assertTrue(piped[0].endswith("hello.txt"), piped)
                fixture.assert_terminal_given_back(self, t, before)

    def test_static_mode_into_a_file_stays_plain_text(self):
        with fixture.TempHome() as home, Work() as work:
            with Tmux.shell(env=fixture.clean_env(home), cwd=work) as t:
                t.run_in_shell("%s -s tar > page.txt" % fixture.BINARY)
                self.assertEqual(t.wait_shell_status(), 0, t.screen())
                with open(os.path.join(work, "page.txt")) as f:
                    page = f.read()
                self.assertTrue(page.startswith("Archiving utility.\n"), page)
                self.assertIn("  tar -tvf source.tar\n", page)
                self.assertNotIn("\x1b", page)
                self.assertNotIn("Archiving utility.", t.screen())

    def test_without_any_terminal_the_error_stays(self):
        with fixture.TempHome() as home:
            # A new session has no controlling terminal: /dev/tty cannot be
            # opened, and the list cannot switch standard input.
            r = subprocess.run([fixture.BINARY, "tar"], stdin=subprocess.DEVNULL,
                               capture_output=True, env=fixture.clean_env(home),
                               start_new_session=True, timeout=60)
            self.assertEqual((r.returncode, r.stderr), (1, b"inappropriate ioctl for device\n"))
            self.assertTrue(r.stdout.startswith(b"Archiving utility.\n"), r.stdout)


if __name__ == "__main__":
    unittest.main()
