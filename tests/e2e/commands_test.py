"""Real commands at a real terminal: option and choice placeholders in the
argument line's menu, a repeated name, escaped braces, quotes grouping
words, and the command running on the terminal itself (tty, output as it
is written, a program reading the terminal, a killed program that switched
the terminal, Ctrl-Z and fg, SIGTERM to vesk while it runs), file names
that need quoting accepted from the menu."""

import os
import shutil
import signal
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture  # noqa: E402
from tmuxdriver import Tmux, timeout_scale  # noqa: E402

INFO = "<ctrl-c> to exit, < / > to search."

TIPS = [
    ("Echo an option", "echo {{[-C|--directory]}}"),
    ("Echo a state", "echo state {{on|off}}"),
    ("Echo a word twice", "echo {{word}} and {{word}}"),
    ("Echo escaped braces", "echo '\\{\\{.Id\\}\\}' {{name}}"),
    ("Print grouped words", "printf \"[%s]\\n\" \"a b\" 'c d'"),
    ("Print an unterminated quote", "echo \"oops {{x}}"),
    ("Name the terminal", "tty"),
    ("Print first then wait", "sh -c \"echo first; sleep {{seconds}}\""),
    ("Read one line", "head -n 1"),
    ("Switch the terminal raw and die", "sh -c 'stty raw -echo; kill -KILL $$'"),
    ("Copy standard input", "cat"),
    ("Bracket a file name", "printf \"[%s]\\n\" {{file}}"),
    ("Bracket a quoted file name", "printf \"[%s]\\n\" \"{{file}}\""),
    ("Sleep for a while", "sleep {{seconds}}"),
    ("Echo into a file", "echo {{text}} > out.txt"),
]

PAGE = "# forms\n\n> Commands of every form.\n\n" + "".join(
    "- %s:\n\n`%s`\n\n" % tip for tip in TIPS)


class CommandsTest(unittest.TestCase):
    def setUp(self):
        self.home_ctx = fixture.TempHome(extra={"common/forms.md": PAGE})
        self.home = self.home_ctx.__enter__()
        self.addCleanup(self.home_ctx.__exit__, None, None, None)
        self.work = tempfile.mkdtemp(prefix="vesk-commands-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def shell(self, width=100, height=40):
        env = fixture.clean_env(self.home, VESK_REPOSITORY=os.path.join(self.home, "no-upstream"))
        t = Tmux.shell(env=env, width=width, height=height, cwd=self.work)
        self.addCleanup(t.close)
        return t

    def start(self, t, search, status=True):
        """Runs vesk forms and picks the tip whose description holds search."""
        if status:
            t.run_in_shell([fixture.BINARY, "forms"])
        else:
            t.type(fixture.BINARY + " forms")
            t.keys("Enter")
        t.wait_for(INFO)
        t.type("/" + search)
        # The tip under the cursor is the one searched for.
        t.wait_for(lambda s: any(l.startswith("> ") and search in l for l in s.split("\n")))
        t.keys("Enter")

    def answer(self, t, question):
        t.wait_for("? %s [Y/n]" % question)
        t.keys("Enter")

    def run_tip(self, t, search, values, question):
        """Picks the tip, gives each (name, value) on its line, and answers
        the question, shown as `question`, with Enter."""
        self.start(t, search)
        for name, value in values:
            t.wait_for("$ %s ->" % name)
            t.type(value)
            t.keys("Enter")
        self.answer(t, question)

    def wait_proc_gone(self, pid):
        deadline = time.monotonic() + 10 * timeout_scale()
        while os.path.exists("/proc/%d" % pid):
            self.assertLess(time.monotonic(), deadline, "process %d is still there" % pid)
            time.sleep(0.02)

    # -- alternatives, repeats, escaped braces ------------------------------

    def test_option_line_shows_both_forms_and_enter_gives_the_short_one(self):
        t = self.shell()
        self.start(t, "an option")
        t.wait_for("$ [-C|--directory] ->")
        screen = t.wait_for(lambda s: "-C" in s.split("-> ")[-1] and "--directory" in s.split("-> ")[-1])
        rows = [l.strip() for l in screen.split("\n")]
        self.assertIn("-C", rows, screen)
        self.assertIn("--directory", rows, screen)
        # The first form is highlighted from the start.
        self.assertEqual(t.style_of(" -C ").get("bold"), True, t.screen_colors())
        t.keys("Enter")
        self.answer(t, "echo -C")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_tab_moves_to_the_long_form(self):
        t = self.shell()
        self.start(t, "an option")
        t.wait_for("$ [-C|--directory] ->")
        t.keys("Tab")
        t.wait_for("-> --directory")
        t.keys("Enter")
        self.answer(t, "echo --directory")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn("\n--directory\n", t.screen())

    def test_choice_typing_narrows_and_unmatched_text_is_taken_as_typed(self):
        cases = [("", "on"), ("of", "off"), ("maybe", "maybe")]
        for typed, value in cases:
            with self.subTest(typed=typed):
                t = self.shell()
                self.start(t, "a state")
                t.wait_for("$ on|off ->")
                t.type(typed)
                t.wait_for("$ on|off -> " + typed)
                if typed == "maybe":
                    t.wait_for(lambda s: not any(l.strip() in ("on", "off") for l in s.split("\n")))
                t.keys("Enter")
                self.answer(t, "echo state " + value)
                self.assertEqual(t.wait_shell_status(), 0)
                self.assertIn("\nstate %s\n" % value, t.screen())
                t.close()

    def test_a_repeated_name_starts_with_the_earlier_value(self):
        t = self.shell()
        self.start(t, "word twice")
        t.wait_for("$ word ->")
        t.type("hello")
        t.keys("Enter")
        t.wait_for(lambda s: s.rstrip().endswith("$ word -> hello"))
        t.keys("Enter")  # kept as it is
        self.answer(t, "echo hello and hello")
        self.assertEqual(t.wait_shell_status(), 0)
        # Edited before Enter.
        self.start(t, "word twice")
        # The empty line shows the value given last as its hint (with no
        # history, the name: history_test).
        t.wait_for(lambda s: s.rstrip().endswith("$ word -> hello"))
        t.type("ab")
        t.keys("Enter")
        t.wait_for(lambda s: s.rstrip().endswith("$ word -> ab"))
        t.keys("BSpace")
        t.type("c")
        t.keys("Enter")
        self.answer(t, "echo ab and ac")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_escaped_braces_are_shown_and_run_as_braces(self):
        t = self.shell()
        t.run_in_shell([fixture.BINARY, "-s", "forms"])
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn("echo '{{.Id}}' name", t.screen())
        self.run_tip(t, "escaped", [("name", "x")], "echo '{{.Id}}' x")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn("\n{{.Id}} x\n", t.screen())

    # -- quotes ---------------------------------------------------------------

    def test_quotes_group_words(self):
        t = self.shell()
        self.run_tip(t, "grouped", [], "printf \"[%s]\\n\" \"a b\" 'c d'")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn("\n[a b]\n[c d]\n", t.screen())

    def test_an_unterminated_quote_runs_nothing(self):
        t = self.shell()
        self.run_tip(t, "unterminated", [("x", "y")], "echo \"oops y")
        self.assertEqual(t.wait_shell_status(), 1)
        self.assertIn("\nunterminated \" quote in the command: echo \"oops y\n", t.screen())

    def test_file_names_that_need_quoting_reach_the_program_as_one_word(self):
        for name in ("my file.txt", "it's here"):
            open(os.path.join(self.work, name), "w").close()
        # The quotes glued to the placeholder stand faint around the text.
        cases = [
            ("a file name", "my", "my", "my\\ file.txt", "my file.txt"),
            ("a file name", "it", "it", "it\\'s\\ here", "it's here"),
            ("quoted file name", "my", "\"my\"", "\"my file.txt\"", "my file.txt"),
            ("quoted file name", "it", "\"it\"", "\"it's here\"", "it's here"),
        ]
        for search, typed, line, shown, name in cases:
            with self.subTest(search=search, name=name):
                t = self.shell()
                self.start(t, search)
                t.wait_for("$ file ->")
                t.type(typed)
                t.wait_for("-> " + line)
                # The menu shows the name itself.
                t.wait_for(lambda s: any(l.strip() == name for l in s.split("\n")))
                t.keys("Tab")
                t.keys("Enter")
                self.answer(t, "printf \"[%s]\\n\" " + shown)
                self.assertEqual(t.wait_shell_status(), 0)
                self.assertIn("\n[%s]\n" % name, t.screen())
                t.close()

    def test_a_faint_note_names_the_shell_syntax_vesk_leaves_alone(self):
        t = self.shell(width=200)
        self.start(t, "into a file")
        t.wait_for("$ text ->")
        t.type("hi")
        t.keys("Enter")
        t.wait_for("? echo hi > out.txt [Y/n]")
        lines = t.lines()
        at = lines.index("? echo hi > out.txt [Y/n]")
        note = lines[at - 1]
        self.assertTrue(note.startswith("vesk runs no shell: > reaches the program as plain text."), lines)
        self.assertIn("--init-bash", note)
        self.assertEqual(t.style_of("vesk runs no shell").get("faint"), True, t.screen_colors())
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn("\nhi > out.txt\n", t.screen())
        self.assertFalse(os.path.exists(os.path.join(self.work, "out.txt")))

    # -- the command on the terminal -------------------------------------------

    def test_tty_names_the_terminal(self):
        t = self.shell()
        self.run_tip(t, "terminal", [], "tty")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn("\n%s\n" % t.display("#{pane_tty}"), t.screen())

    def test_output_is_shown_as_it_is_written(self):
        t = self.shell()
        self.run_tip(t, "first then", [("seconds", "60")], "sh -c \"echo first; sleep 60\"")
        t.wait_for(lambda s: "first" in s.split("\n"))
        # Still running: the shell has not printed the status.
        self.assertFalse(any(l.startswith("__status=") for l in t.lines()), t.screen())
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 1)

    def test_a_program_reads_the_terminal(self):
        t = self.shell()
        self.run_tip(t, "one line", [], "head -n 1")
        t.type("typed line")
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 0)
        lines = t.lines()
        self.assertEqual(lines.count("typed line"), 2, lines)  # echoed, then printed

    def test_a_killed_program_leaves_the_terminal_as_it_was(self):
        t = self.shell()
        before = t.tty_settings()
        self.run_tip(t, "raw and die", [], "sh -c 'stty raw -echo; kill -KILL $$'")
        self.assertEqual(t.wait_shell_status(), 1)
        self.assertIn("\nsignal: killed\n", t.screen())
        after = t.tty_settings()
        self.assertTrue(after[3] & termios.ICANON and after[3] & termios.ECHO, after)
        self.assertEqual(after[:4], before[:4])
        t.type("echo still echoing")
        t.wait_for("$ echo still echoing")

    def test_ctrl_z_stops_vesk_and_the_command_and_fg_resumes_both(self):
        t = self.shell()
        self.start(t, "standard input", status=False)
        self.answer(t, "cat")
        t.type("one")
        t.keys("Enter")
        t.wait_for(lambda s: s.count("\none\n") >= 1 and s.rstrip().endswith("one"))
        t.keys("C-z")
        t.wait_for("Stopped")
        t.wait_for(lambda s: s.rstrip().endswith("$"))
        t.type("fg")
        t.keys("Enter")
        t.type("two")
        t.keys("Enter")
        t.wait_for(lambda s: s.count("two") >= 2)
        t.keys("C-d")
        self.assertEqual(t.last_status(), 0)

    def test_sigterm_to_vesk_is_passed_on_and_nothing_is_left(self):
        t = self.shell()
        self.run_tip(t, "a while", [("seconds", "1000")], "sleep 1000")
        vesk = t.program_pid()
        deadline = time.monotonic() + 10 * timeout_scale()
        while not t.child_pids(vesk):
            self.assertLess(time.monotonic(), deadline, t.screen())
            time.sleep(0.02)
        sleeper = t.child_pids(vesk)[0]
        os.kill(vesk, signal.SIGTERM)
        self.assertEqual(t.wait_shell_status(), 128 + signal.SIGTERM)
        self.wait_proc_gone(sleeper)
        after = t.tty_settings()
        self.assertTrue(after[3] & termios.ICANON and after[3] & termios.ECHO, after)


if __name__ == "__main__":
    unittest.main()
