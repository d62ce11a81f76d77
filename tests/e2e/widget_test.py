"""The Ctrl-G widget in real bash, zsh and fish at a terminal: each shell
started without the user's files, with the script of `vesk --init-<shell>`
loaded, its own HOME and a PATH where `vesk` is the built binary. The line
the shell shows afterwards is read back from the screen."""

import os
import shutil
import signal
import sys
import tarfile
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture import BINARY, clean_env, make_home, vesk_pid  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

SHELLS = ("bash", "zsh", "fish")
LIST = "<ctrl-c> to exit"


class Shell:
    """One shell in a tmux pane with the widget loaded and the prompt "$ "
    (or `prompt`, whose last line is "$ "). `setup` are lines of the
    shell's own typed before the script is loaded."""

    START = {
        "bash": ["bash", "--norc", "--noprofile"],
        "zsh": ["zsh", "-f"],
        "fish": ["fish", "--no-config", "--private"],
    }

    def __init__(self, kind, env, cwd, setup=(), prompt="$ ", width=80, height=24, load=True):
        self.kind = kind
        self.t = Tmux(self.START[kind], env=env, width=width, height=height, cwd=cwd, _wrap=False)
        lines = []
        if kind == "fish":
            shown = prompt.replace("\\", "\\\\").replace("'", "\\'").replace("\n", "\\n")
            lines += ["set -g fish_greeting ''", "set -g fish_autosuggestion_enabled 0",
                      "function fish_mode_prompt; end",
                      "function fish_prompt; printf '%s'; end" % shown]
        else:
            lines.append("PS1=$'%s'" % prompt.replace("\\", "\\\\").replace("'", "\\'")
                         .replace("\n", "\\n"))
        lines += list(setup)
        if load:
            lines.append({"bash": 'eval "$(vesk --init-bash)"', "zsh": 'eval "$(vesk --init-zsh)"',
                          "fish": "vesk --init-fish | source"}[kind])
        for line in lines:
            # Each line once the shell is ready for it: a shell that switches
            # its key bindings may drop what is typed meanwhile.
            self.t.type(line)
            self.t.wait_for(line)
            self.t.keys("Enter")
            self.t.wait_for(lambda s, line=line: s.split(line)[-1].rstrip().endswith(("$", "#")))
        self.t.type("clear")
        self.t.keys("Enter")
        self.prompt_rows = prompt.count("\n") + 1
        self.t.wait_for(lambda s: s.strip() == prompt.strip())

    def close(self):
        self.t.close()

    def line(self):
        """The last non-empty row of the screen (the shell's line)."""
        rows = [r for r in self.t.lines() if r.strip()]
        return rows[-1] if rows else ""

    def cursor(self):
        x, y = self.t.display("#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def wait_cursor(self, pos, timeout=10):
        """Waits until the cursor stands at pos, (x, y): a shell draws its
        line first and puts the cursor back a moment later, so the line's
        text is no sign that the cursor is in place."""
        try:
            self.t.wait_for(lambda s: self.cursor() == pos, timeout)
        except AssertionError as e:
            raise AssertionError("the cursor stands at %r, not %r; %s" % (self.cursor(), pos, e)) from None

    def widget(self):
        self.t.keys("C-g")

    def clear(self):
        """Empties the line and the screen; waits for the prompt alone."""
        self.t.keys("C-u")
        self.t.type("clear")
        self.t.keys("Enter")
        self.t.wait_for(lambda s: s.strip() == "$")

    def wait_line(self, text, timeout=10):
        """Waits until the shell's line reads text with nothing of vesk's
        screens left; returns the screen."""
        return self.t.wait_for(lambda s: self._rows(s)[-1:] == [text] and LIST not in s
                               and "->" not in s, timeout)

    @staticmethod
    def _rows(screen):
        return [r for r in screen.split("\n") if r.strip()]


class WidgetTest(unittest.TestCase):
    def setUp(self):
        self.home = make_home(extra={
            "common/greet.md": "# greet\n\n> Say hello.\n\n- Greet someone:\n\n"
                               "`printf 'hello %s\\n' {{name}}`\n",
            "common/quoted.md": "# quoted\n\n> In quotes.\n\n- Show it:\n\n"
                                "`printf '<%s>\\n' \"{{name}}\"`\n",
            "common/esc.md": "# esc\n\n> Bad page.\n\n- Colour:\n\n`echo \x1b[31m{{x}}`\n",
            "common/rlo.md": "# rlo\n\n> Bad page.\n\n- Reversed:\n\n`echo \u202e{{x}}`\n",
            "common/twice.md": "# twice\n\n> A name twice.\n\n- Show it:\n\n"
                               "`printf '<%s>\\n' '{{path/to/file}}' {{path/to/file}}`\n",
            "common/ansic.md": "# ansic\n\n> After $'...'.\n\n- Show it:\n\n"
                               "`printf '<%s>\\n' $'it\\'s' {{path/to/file}}`\n",
            "common/fishq.md": "# fishq\n\n> After '\\''.\n\n- Show it:\n\n"
                               "`printf '<%s>\\n' 'it\\'s' {{path/to/file}}`\n",
            "common/cont.md": "# cont\n\n> Continued.\n\n- Show it:\n\n"
                              "`printf '<%s>\\n' {{x}} \\`\n",
        })
        self.addCleanup(shutil.rmtree, self.home, True)
        bindir = os.path.join(self.home, "bin")
        os.makedirs(bindir)
        os.symlink(BINARY, os.path.join(bindir, "vesk"))
        self.work = tempfile.mkdtemp(prefix="vesk-work-")
        self.addCleanup(shutil.rmtree, self.work, True)
        with open(os.path.join(self.work, "hello.txt"), "w") as f:
            f.write("hi\n")
        with tarfile.open(os.path.join(self.work, "a.tar"), "w") as tar:
            tar.add(os.path.join(self.work, "hello.txt"), arcname="hello.txt")
        self.env = clean_env(self.home, PATH=bindir + ":/usr/bin:/bin")

    def shell(self, kind, **kw):
        sh = Shell(kind, self.env, self.work, **kw)
        self.addCleanup(sh.close)
        return sh

    def pick_listing(self, sh):
        """From the tar list: search, pick "List the contents ...", and give
        a.tar as its one argument."""
        sh.t.wait_for(LIST)
        sh.t.type("/")
        sh.t.wait_for("Search  ")
        sh.t.type("contents")
        sh.t.wait_for(lambda s: "> List the contents" in s)
        sh.t.keys("Enter")
        sh.t.wait_for("$ source.tar ->")
        sh.t.type("a.tar")
        sh.t.wait_for("$ source.tar -> a.tar")
        sh.t.keys("Enter")

    def test_the_command_lands_on_the_line_runs_and_is_in_the_history(self):
        for kind in SHELLS:
            with self.subTest(shell=kind):
                sh = self.shell(kind)
                sh.t.type("tar")
                sh.t.wait_for("$ tar")
                sh.widget()
                self.pick_listing(sh)
                sh.wait_line("$ tar -tvf a.tar")
                sh.wait_cursor((len("$ tar -tvf a.tar"), 0))
                sh.t.keys("Enter")
                sh.t.wait_for(lambda s: "hello.txt" in s and s.rstrip().endswith("$"))
                sh.t.type("clear; history")
                sh.t.keys("Enter")
                # Once cleared, the listing of the history holds the line.
                sh.t.wait_for(lambda s: "hello.txt" not in s and "tar -tvf a.tar" in s)

    def test_the_cursor_ends_after_a_command_with_wide_and_accented_characters(self):
        # The cursor is told in bytes (bash) or characters (zsh, fish): it
        # must land after the last character either way.
        line = "$ printf 'hello %s\\n' \u00e9t\u00e9\u4e2d"
        for kind in SHELLS:
            with self.subTest(shell=kind):
                sh = self.shell(kind)
                sh.t.type("greet")
                sh.t.wait_for(lambda s: sh.line() == "$ greet")
                sh.widget()
                sh.t.wait_for(LIST)
                sh.t.keys("Enter")
                sh.t.wait_for("$ name ->")
                sh.t.type("\u00e9t\u00e9\u4e2d")
                sh.t.wait_for("-> \u00e9t\u00e9\u4e2d")
                sh.t.keys("Enter")
                sh.wait_line(line)
                sh.wait_cursor((len(line) + 1, 0))  # the wide one takes two columns
                sh.t.type("Z")
                sh.t.wait_for(lambda s: sh.line() == line + "Z")

    def test_the_words_on_the_line_choose_the_page(self):
        cases = [
            ("", None, "Commit files to the repository."),  # all tips: no description
            ("git commit", "Commit files to the repository.", None),
            ("git commit -m 'x'", "Commit files to the repository.", None),
            ("tar xf", "Archiving utility.", None),
            ("nosuchpage", None, "Archiving utility."),
        ]
        for kind in SHELLS:
            with self.subTest(shell=kind):
                sh = self.shell(kind)
                for line, shown, absent in cases:
                    with self.subTest(line=line):
                        sh.t.type(line)
                        sh.t.wait_for(lambda s: sh.line() == ("$ " + line).rstrip())
                        sh.widget()
                        screen = sh.t.wait_for(LIST)
                        if shown:
                            self.assertIn(shown, screen)
                        else:
                            # Every page's tips, the first page's first.
                            self.assertIn("Copy a file", screen)
                        if absent:
                            self.assertNotIn(absent, screen)
                        sh.t.keys("C-c")
                        sh.wait_line(("$ " + line).rstrip())
                        sh.t.keys("C-u")
                        sh.t.wait_for(lambda s: sh.line() == "$")

    def test_a_command_runner_stays_in_front_of_the_command(self):
        # The words after the runner and its options choose the page; the
        # runner stays as the line spells it.
        for kind in SHELLS:
            with self.subTest(shell=kind):
                sh = self.shell(kind)
                for before in ("sudo", "sudo -u root nice -n 5", "env A='x y'"):
                    with self.subTest(line=before):
                        sh.t.type(before + " tar xf")
                        sh.t.wait_for(lambda s: sh.line() == "$ %s tar xf" % before)
                        sh.widget()
                        self.assertIn("Archiving utility.", sh.t.wait_for(LIST))
                        self.pick_listing(sh)
                        sh.wait_line("$ %s tar -tvf a.tar" % before)
                        sh.clear()
                # Nothing after the runner names a page: the line's own words
                # choose it (here none: all tips).
                sh.t.type("sudo nosuchpage")
                sh.t.wait_for(lambda s: sh.line() == "$ sudo nosuchpage")
                sh.widget()
                screen = sh.t.wait_for(lambda s: LIST in s and "Copy a file" in s)
                self.assertNotIn("Archiving utility.", screen)
                sh.t.keys("C-c")
                sh.wait_line("$ sudo nosuchpage")

    def test_a_cancel_leaves_the_line_and_the_cursor_as_they_were(self):
        for kind in SHELLS:
            with self.subTest(shell=kind):
                sh = self.shell(kind)
                sh.t.type("tar 'a b' xf")
                sh.t.wait_for("$ tar 'a b' xf")
                sh.t.keys("Left", "Left", "Left")
                sh.wait_cursor((len("$ tar 'a b'"), 0))
                for keys in (["C-c"], ["Enter", "C-c"]):
                    with self.subTest(keys=keys):
                        sh.widget()
                        sh.t.wait_for(LIST)
                        # Ctrl-Z does nothing here: the next keys still move the list.
                        sh.t.keys("C-z", "j")
                        sh.t.wait_for("> Create a gzipped archive")
                        sh.t.keys("k")
                        sh.t.wait_for("> Create an archive from files")
                        sh.t.keys(keys[0])
                        if len(keys) > 1:
                            sh.t.wait_for("$ target.tar ->")
                            sh.t.type("half")
                            sh.t.wait_for("-> half")
                            sh.t.keys(keys[1])
                        sh.wait_line("$ tar 'a b' xf")
                        sh.wait_cursor((len("$ tar 'a b'"), 0))
                # The line is still the shell's to edit.
                sh.t.type("Z")
                sh.t.wait_for("$ tar 'a b'Z xf")

    def test_a_termination_signal_leaves_the_line_as_it_was(self):
        # SIGTERM to vesk in the list: what it drew goes, as after Ctrl-C.
        for kind in SHELLS:
            with self.subTest(shell=kind):
                sh = self.shell(kind)
                sh.t.type("tar xf")
                sh.t.wait_for(lambda s: sh.line() == "$ tar xf")
                sh.widget()
                sh.t.wait_for(LIST)
                os.kill(vesk_pid(sh.t), signal.SIGTERM)
                screen = sh.wait_line("$ tar xf")
                self.assertNotIn("Archiving utility.", screen)
                sh.wait_cursor((len("$ tar xf"), 0))
                sh.t.type("Z")
                sh.t.wait_for(lambda s: sh.line() == "$ tar xfZ")

    def test_an_error_leaves_the_line_and_shows_the_message(self):
        for kind in SHELLS:
            with self.subTest(shell=kind):
                env = dict(self.env, HOME=tempfile.mkdtemp(prefix="vesk-empty-home-"),
                           VESK_REPOSITORY="file:///nonexistent/pages.git")
                self.addCleanup(shutil.rmtree, env["HOME"], True)
                sh = Shell(kind, env, self.work)
                self.addCleanup(sh.close)
                sh.t.type("tar xf")
                sh.t.wait_for("$ tar xf")
                sh.widget()
                screen = sh.t.wait_for(lambda s: "nonexistent" in s and sh.line() == "$ tar xf")
                self.assertNotIn(LIST, screen)
                sh.t.type("Z")
                sh.t.wait_for(lambda s: sh.line() == "$ tar xfZ")

    def test_a_file_name_from_the_menu_stays_one_name_when_the_shell_runs_the_line(self):
        # Typed up to a prefix, taken from the menu (Tab, Enter), then run by
        # the shell: the program gets the one name, and nothing in it runs.
        names = ["a b.txt", "$(touch pwned).txt"]
        cases = [("greet", "a", "hello a b.txt"), ("greet", "$", "hello $(touch pwned).txt"),
                 ("quoted", "a", "<a b.txt>"), ("quoted", "$", "<$(touch pwned).txt>")]
        for kind in SHELLS:
            with self.subTest(shell=kind):
                work = tempfile.mkdtemp(prefix="vesk-names-")
                self.addCleanup(shutil.rmtree, work, True)
                for name in names:
                    open(os.path.join(work, name), "w").close()
                sh = Shell(kind, self.env, work)
                self.addCleanup(sh.close)
                for page, prefix, shown in cases:
                    with self.subTest(page=page, prefix=prefix):
                        sh.t.type(page)
                        sh.t.wait_for(lambda s: sh.line() == "$ " + page)
                        sh.widget()
                        sh.t.wait_for(LIST)
                        sh.t.keys("Enter")
                        sh.t.wait_for("$ name ->")
                        sh.t.type(prefix)
                        sh.t.keys("Tab")
                        sh.t.wait_for(lambda s: ".txt" in s.split("$ name ->")[-1])
                        sh.t.keys("Enter")
                        sh.t.wait_for(lambda s: sh.line().startswith("$ printf") and "->" not in s)
                        sh.t.keys("Enter")
                        sh.t.wait_for(lambda s: shown in s.split("\n") and sh.line() == "$")
                        self.assertEqual(sorted(os.listdir(work)), sorted(names))
                        sh.clear()

    def names_shell(self, kind, names):
        """A shell in a fresh directory holding files of the names."""
        work = tempfile.mkdtemp(prefix="vesk-names-")
        self.addCleanup(shutil.rmtree, work, True)
        for name in names:
            open(os.path.join(work, name), "w").close()
        sh = Shell(kind, self.env, work)
        self.addCleanup(sh.close)
        return sh, work

    def open_tip(self, sh, page, argument):
        """The page's one tip picked from the widget, its first line open."""
        sh.t.type(page)
        sh.t.wait_for(lambda s: sh.line() == "$ " + page)
        sh.widget()
        sh.t.wait_for(LIST)
        sh.t.keys("Enter")
        sh.t.wait_for("$ %s ->" % argument)

    def take_from_menu(self, sh, prefix, name):
        """Types prefix, takes the menu's one entry (which goes in as name)."""
        sh.t.type(prefix)
        sh.t.keys("Tab")
        sh.t.wait_for(lambda s: any(r.endswith("-> " + name) for r in s.split("\n")))
        sh.t.keys("Enter")

    def test_a_repeated_name_is_one_word_in_each_place(self):
        # The first place is inside the page's single quotes, the second is
        # not: the repeat starts with the name itself and goes in quoted for
        # its own place, so nothing of the name runs.
        name = "cfg;touch X.yaml"
        for kind in SHELLS:
            with self.subTest(shell=kind):
                sh, work = self.names_shell(kind, [name])
                self.open_tip(sh, "twice", "path/to/file")
                # The page's quotes stand glued around the first line's text.
                self.take_from_menu(sh, "cf", "'%s'" % name)
                sh.t.wait_for(lambda s: any(r.endswith("-> " + name) for r in s.split("\n")))
                sh.t.keys("Enter")
                sh.wait_line("$ printf '<%s>\\n' 'cfg;touch X.yaml' cfg\\;touch\\ X.yaml")
                sh.t.keys("Enter")
                sh.t.wait_for(lambda s: s.count("<%s>" % name) == 2 and sh.line() == "$")
                self.assertEqual(os.listdir(work), [name])

    def test_a_name_after_quoting_the_shells_read_their_own_way(self):
        # After $'it\'s' every shell has closed its quotes (the splitter's
        # rules alone would not have): the name is quoted for outside them.
        # After 'it\'s' fish still stands inside them and bash and zsh do
        # not: only a plain word is taken there.
        for kind in SHELLS:
            with self.subTest(shell=kind):
                sh, work = self.names_shell(kind, ["$(touch X)", "(touch X)", "plain.txt"])
                self.open_tip(sh, "ansic", "path/to/file")
                self.take_from_menu(sh, "$", "\\$\\(touch\\ X\\)")
                sh.wait_line("$ printf '<%s>\\n' $'it\\'s' \\$\\(touch\\ X\\)")
                sh.t.keys("Enter")
                if kind == "fish":  # fish reads no $'...' and runs nothing
                    sh.t.wait_for("Expected a variable name")
                else:
                    sh.t.wait_for(lambda s: "<$(touch X)>" in s.split("\n") and sh.line() == "$")
                sh.clear()

                self.open_tip(sh, "fishq", "path/to/file")
                self.take_from_menu(sh, "(", "(touch X)")
                sh.t.wait_for(lambda s: "read the quoting before {{path/to/file}} in different ways"
                              in s and sh.line() == "$ fishq")
                sh.clear()
                self.open_tip(sh, "fishq", "path/to/file")
                self.take_from_menu(sh, "pl", "plain.txt")
                sh.wait_line("$ printf '<%s>\\n' 'it\\'s' plain.txt")
                sh.clear()
                self.assertEqual(sorted(os.listdir(work)), ["$(touch X)", "(touch X)", "plain.txt"])

    def test_a_name_starting_with_a_dash_is_no_option(self):
        for kind in SHELLS:
            with self.subTest(shell=kind):
                sh, _ = self.names_shell(kind, ["-rf"])
                self.open_tip(sh, "greet", "name")
                self.take_from_menu(sh, "-", "./-rf")
                sh.wait_line("$ printf 'hello %s\\n' ./-rf")

    def test_a_page_command_with_controls_or_a_trailing_backslash_is_refused(self):
        # A trailing backslash is a line continuation to a shell.
        cases = [("esc", "holds a control character"), ("rlo", "holds a control character"),
                 ("cont", "ends in a backslash")]
        for kind in SHELLS:
            with self.subTest(shell=kind):
                sh = self.shell(kind)
                for page, why in cases:
                    with self.subTest(page=page):
                        sh.t.type(page)
                        sh.t.wait_for(lambda s: sh.line() == "$ " + page)
                        sh.widget()
                        sh.t.wait_for(LIST)
                        sh.t.keys("Enter")
                        screen = sh.t.wait_for(lambda s: "page %s %s" % (page, why) in s
                                               and sh.line() == "$ " + page)
                        self.assertNotIn("->", screen)
                        sh.clear()

    def test_user_settings_vi_mode_unset_variables_and_a_two_line_prompt(self):
        settings = {
            "bash": [["set -o vi"], ["set -u"]],
            "zsh": [["bindkey -v"], ["setopt NO_UNSET KSH_ARRAYS"]],
            "fish": [["set -g fish_key_bindings fish_vi_key_bindings"], []],
        }
        for kind in SHELLS:
            with self.subTest(shell=kind):
                for setup, prompt in [(settings[kind][0], "$ "), (settings[kind][1], "top line\n$ ")]:
                    with self.subTest(setup=setup, prompt=prompt):
                        sh = self.shell(kind, setup=setup, prompt=prompt)
                        sh.t.type("tar")
                        sh.t.wait_for(lambda s: sh.line() == "$ tar")
                        sh.widget()
                        self.pick_listing(sh)
                        screen = sh.wait_line("$ tar -tvf a.tar")
                        rows = [r for r in screen.split("\n") if r.strip()]
                        self.assertEqual(rows, prompt.split("\n")[:-1] + ["$ tar -tvf a.tar"])
                        sh.wait_cursor((len("$ tar -tvf a.tar"), sh.prompt_rows - 1))

    def test_the_list_opened_on_the_last_rows_of_the_window(self):
        # The line stands on the last row; the list scrolls the screen. What
        # is still visible of vesk's screens goes, the rows above the line
        # that are still visible stay, and the line is redrawn in its place:
        # below them, or on the top row when the list took the whole window.
        for kind in SHELLS:
            for height in (24, 12):
                with self.subTest(shell=kind, height=height):
                    sh = self.shell(kind, height=height)
                    sh.t.type("seq 40")
                    sh.t.keys("Enter")
                    sh.t.wait_for(lambda s: "40" in s and sh.line() == "$")
                    sh.t.type("tar")
                    sh.t.wait_for(lambda s: sh.line() == "$ tar")
                    sh.widget()
                    self.pick_listing(sh)
                    sh.wait_line("$ tar -tvf a.tar")
                    sh.t.wait_for(lambda s: sh.cursor()[0] == len("$ tar -tvf a.tar"))
                    rows = sh.t.screen().split("\n")
                    x, y = sh.cursor()
                    self.assertEqual(rows[y], "$ tar -tvf a.tar")
                    self.assertEqual(x, len("$ tar -tvf a.tar"))
                    self.assertEqual([r for r in rows[y + 1:] if r.strip()], [])
                    if height == 24:
                        self.assertGreater(y, 0)
                        self.assertEqual(rows[:y], [str(n) for n in range(41 - y, 41)])
                    else:
                        self.assertEqual(y, 0)

if __name__ == "__main__":
    unittest.main()
