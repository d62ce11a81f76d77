"""Stop and continue at a real terminal: a stop signal from outside, or
Ctrl-Z typed, in the list and on an argument line gives the terminal back
(its settings, the cursor, auto-wrap) while vesk is stopped; after `fg` the
whole frame is drawn again below what the shell wrote, and the next key acts
at once."""

import os
import re
import signal
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

INFO = "<ctrl-c> to exit, < / > to search."
LINE_FLAGS = termios.ISIG | termios.ICANON | termios.ECHO | termios.IEXTEN


class StopTest(unittest.TestCase):
    def setUp(self):
        self.home_ctx = fixture.TempHome()
        self.home = self.home_ctx.__enter__()
        self.addCleanup(self.home_ctx.__exit__, None, None, None)

    def shell(self):
        t = Tmux.shell(env=fixture.clean_env(self.home), width=80, height=40, cwd=self.home)
        self.addCleanup(t.close)
        return t

    def stop(self, t, how):
        """Stops vesk by a signal from outside or by Ctrl-Z typed; returns
        once the shell has reported the stopped job."""
        if how == "signal":
            os.kill(t.program_pid(), signal.SIGTSTP)
        else:
            t.keys("C-z")
        t.wait_for("Stopped")

    def assert_given_back(self, t, before):
        after = t.tty_settings()
        self.assertEqual(after, before)
        self.assertEqual(after[3] & LINE_FLAGS, LINE_FLAGS)
        self.assertEqual(t.display("#{cursor_flag}"), "1")
        self.assertEqual(t.display("#{wrap_flag}"), "1")
        # As the shell's own programs see it.
        t.type("stty -a | tr ' ' '\\n' | grep -x -e isig -e icanon -e echo -e -isig -e -icanon"
               " -e -echo | tr '\\n' , | sed 's/^/FLAGS=/'; echo")
        t.keys("Enter")
        flags = re.compile(r"^FLAGS=(\S*)$", re.M)
        screen = t.wait_for(lambda s: flags.search(s) is not None)
        self.assertEqual(flags.search(screen).group(1), "isig,icanon,echo,", screen)

    def after(self, screen, marker):
        """The lines after the last one that holds marker."""
        lines = screen.split("\n")
        last = max(i for i, l in enumerate(lines) if marker in l)
        return lines[last + 1:]

    def test_in_the_list(self):
        for how in ("signal", "key"):
            with self.subTest(how=how):
                t = self.shell()
                before = t.tty_settings()
                # Typed without a status echo behind it: the shell would run
                # that when the job stops.
                t.type(fixture.BINARY + " tar")
                t.keys("Enter")
                t.wait_for(INFO)
                self.assertEqual(t.display("#{cursor_flag}"), "0")
                self.stop(t, how)
                self.assert_given_back(t, before)
                t.type("fg")
                t.keys("Enter")
                # The whole frame again, below the shell's lines.
                screen = t.wait_for(lambda s: INFO in "\n".join(self.after(s, "Stopped")))
                shown = self.after(screen, "Stopped")
                self.assertIn("> Create an archive from files", shown, screen)
                self.assertIn("  Create a gzipped archive from a directory", shown, screen)
                # The page's description above it again, once.
                self.assertEqual(shown.count("Archiving utility."), 1, screen)
                self.assertLess(shown.index("Archiving utility."),
                                shown.index("> Create an archive from files"), screen)
                self.assertEqual(t.display("#{cursor_flag}"), "0")
                # A key after fg acts at once, with no Enter behind it.
                t.type("j")
                screen = t.wait_for(lambda s: "> Create a gzipped archive from a directory"
                                    in self.after(s, "Stopped"))
                self.assertIn("  Create an archive from files", self.after(screen, "Stopped"))
                t.keys("C-c")
                self.assertEqual(t.last_status(), 0, t.screen())
                fixture.assert_terminal_given_back(self, t, before)

    def test_on_an_argument_line(self):
        for how in ("signal", "key"):
            with self.subTest(how=how):
                t = self.shell()
                before = t.tty_settings()
                # Typed without a status echo behind it: the shell would run
                # that when the job stops.
                t.type(fixture.BINARY + " tar")
                t.keys("Enter")
                t.wait_for(INFO)
                t.type("/")
                t.type("current")
                t.wait_for("Search  current")
                t.keys("Enter")
                t.wait_for("$ archive ->")
                t.type("typed")
                t.wait_for("$ archive -> typed")
                self.stop(t, how)
                self.assert_given_back(t, before)
                t.type("fg")
                t.keys("Enter")
                screen = t.wait_for(lambda s: any(l.startswith("$ archive -> typed")
                                                  for l in self.after(s, "Stopped")))
                t.type("x")
                t.wait_for(lambda s: any(l.startswith("$ archive -> typedx")
                                         for l in self.after(s, "Stopped")))
                t.keys("Enter")
                t.wait_for("? tar -xf typedx [Y/n]")
                t.type("n")
                t.keys("Enter")
                self.assertEqual(t.last_status(), 0, t.screen())
                fixture.assert_terminal_given_back(self, t, before)


if __name__ == "__main__":
    unittest.main()
