"""Tips of the newer page forms at a real terminal: the placeholder's text
as a faint hint on the argument line, text glued to a placeholder and the
completion around it, braces inside a placeholder, option forms with
blanks, tips of keys to press (run mode, print mode, the widget), and a
glob character in an option form on a real zsh line."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402
from widget_test import Shell  # noqa: E402

INFO = "<ctrl-c> to exit, < / > to search."

TIPS = [
    ("Set the interval", "echo interval {{20}}"),
    ("Show an object", "echo obj /{{path/to/object}}"),
    ("Convert a notebook", "echo nb {{path/to/notebook}}.ipynb"),
    ("Post some JSON", "printf '%s\\n' '{{{\"name\":\"bob\"}}}'"),
    ("Decompress it", "echo {{[-dc|--decompress --stdout]}}"),
    ("Quit the editor", "<Esc><Z><Z>"),
    ("Ask for help", "echo {{[-?|-h]}}"),
]

PAGE = "# forms\n\n> Newer forms.\n\n" + "".join("- %s:\n\n`%s`\n\n" % tip for tip in TIPS)


class TipFormsTest(unittest.TestCase):
    def setUp(self):
        self.home = fixture.make_home(extra={"common/forms.md": PAGE})
        self.addCleanup(shutil.rmtree, self.home, True)
        self.work = tempfile.mkdtemp(prefix="vesk-tipforms-")
        self.addCleanup(shutil.rmtree, self.work, True)
        for name in ("analysis.ipynb", "analysis.py"):
            open(os.path.join(self.work, name), "w").close()
        bindir = os.path.join(self.home, "bin")
        os.makedirs(bindir)
        os.symlink(fixture.BINARY, os.path.join(bindir, "vesk"))
        self.env = fixture.clean_env(self.home, PATH=bindir + ":/usr/bin:/bin",
                                     VESK_REPOSITORY=os.path.join(self.home, "no-upstream"))

    def shell(self, width=100, height=40):
        t = Tmux.shell(env=self.env, width=width, height=height, cwd=self.work)
        self.addCleanup(t.close)
        return t

    def start(self, t, search, argv=None):
        t.run_in_shell(argv or [fixture.BINARY, "forms"])
        t.wait_for(INFO)
        t.type("/" + search)
        t.wait_for(lambda s: any(l.startswith("> ") and search in l for l in s.split("\n")))
        t.keys("Enter")

    def answer(self, t, question, reply="\r"):
        t.wait_for("? %s [Y/n]" % question)
        t.type(reply)

    def test_the_hint_is_faint_and_right_takes_it(self):
        # key, then typed text, and the command each gives
        cases = [("Right", "", "echo interval 20"),
                 ("End", "", "echo interval 20"),
                 ("C-f", "0", "echo interval 200"),
                 (None, "5", "echo interval 5"),
                 (None, "", "echo interval ")]  # Enter alone: the empty value
        for key, typed, question in cases:
            with self.subTest(key=key, typed=typed):
                t = self.shell()
                self.start(t, "interval")
                t.wait_for(lambda s: s.rstrip().endswith("$ 20 -> 20"))
                rows = [r for r in t.cells() if "".join(ch for ch, _ in r).startswith("$ 20 -> ")]
                self.assertTrue(rows, t.screen())
                self.assertEqual(dict(rows[0][8][1]), {"faint": True}, t.screen_colors())
                if key:
                    t.keys(key)
                    t.wait_for(lambda s: s.rstrip().endswith("$ 20 -> 20"))
                t.type(typed)
                t.keys("Enter")
                self.answer(t, question, "n\r")
                self.assertEqual(t.wait_shell_status(), 0)
                t.close()

    def test_glued_text_stands_around_the_value_and_is_not_doubled(self):
        cases = [("obj", "path/to/object", "KWin", "/KWin", "echo obj /KWin"),
                 ("obj", "path/to/object", "/KWin", "/KWin", "echo obj /KWin"),
                 ("notebook", "path/to/notebook", "x.ipynb", "x.ipynb", "echo nb x.ipynb"),
                 ("notebook", "path/to/notebook", "x", "x.ipynb", "echo nb x.ipynb")]
        for search, name, typed, line, question in cases:
            with self.subTest(typed=typed):
                t = self.shell()
                self.start(t, search)
                t.wait_for("$ %s ->" % name)
                t.type(typed)
                t.wait_for("$ %s -> %s" % (name, line))
                t.keys("Enter")
                self.answer(t, question, "n\r")
                self.assertEqual(t.wait_shell_status(), 0)
                t.close()

    def test_completion_before_a_glued_extension_puts_in_the_name_without_it(self):
        t = self.shell()
        self.start(t, "notebook")
        t.wait_for("$ path/to/notebook ->")
        t.type("an")
        # The files with the extension first, shown whole.
        screen = t.wait_for(lambda s: "analysis.py" in s)
        rows = [l.strip() for l in screen.split("\n") if l.strip().startswith("analysis")]
        self.assertEqual(rows, ["analysis.ipynb", "analysis.py"], screen)
        t.keys("Tab")
        t.wait_for("-> analysis.ipynb")
        t.keys("Enter")
        self.answer(t, "echo nb analysis.ipynb")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn("\nnb analysis.ipynb\n", t.screen())

    def test_completion_after_a_glued_slash_lists_the_root(self):
        t = self.shell()
        self.start(t, "object")
        t.wait_for("$ path/to/object ->")
        t.type("tm")
        t.wait_for(lambda s: any(l.strip() == "tmp" for l in s.split("\n")))
        t.keys("Tab", "Enter")
        self.answer(t, "echo obj /tmp", "n\r")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_braces_inside_a_placeholder_are_its_text(self):
        t = self.shell()
        self.start(t, "JSON")
        t.wait_for("printf '%s\\n' '{\"name\":\"bob\"}'")
        t.wait_for('$ {"name":"bob"} -> \'{"name":"bob"}\'')
        t.keys("Right", "Enter")
        self.answer(t, "printf '%s\\n' '{\"name\":\"bob\"}'")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn('\n{"name":"bob"}\n', t.screen())

    def test_an_option_form_with_a_blank_is_a_menu(self):
        t = self.shell()
        self.start(t, "Decompress")
        t.wait_for(lambda s: any(l.strip() == "--decompress --stdout" for l in s.split("\n")))
        t.keys("Tab")
        t.wait_for("-> --decompress --stdout")
        t.keys("Enter")
        self.answer(t, "echo --decompress --stdout")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_a_tip_of_keys_asks_and_runs_nothing(self):
        t = self.shell()
        self.start(t, "Quit the editor")
        t.wait_for("These are keys to press inside the program, not a command to run.")
        self.assertEqual(t.wait_shell_status(), 0)
        screen = t.screen()
        self.assertNotIn("->", screen)
        self.assertNotIn("[Y/n]", screen)

    def test_a_tip_of_keys_in_print_mode_prints_nothing(self):
        t = self.shell()
        out = os.path.join(self.work, "out.txt")
        t.run_in_shell("%s --print forms > %s" % (fixture.BINARY, out))
        t.wait_for(INFO)
        t.type("/Quit the editor")
        t.wait_for("> Quit the editor")
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 0)
        t.wait_for("These are keys to press inside the program, not a command to run.")
        self.assertNotIn(INFO, t.screen())
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"")

    @unittest.skipIf(shutil.which("zsh") is None, "zsh is not installed")
    def test_the_widget_keeps_the_line_for_keys_and_zsh_runs_a_glob_form(self):
        sh = Shell("zsh", self.env, self.work)
        self.addCleanup(sh.close)
        sh.t.type("forms")
        sh.widget()
        sh.t.wait_for(INFO)
        sh.t.type("/Quit the editor")
        sh.t.wait_for("> Quit the editor")
        sh.t.keys("Enter")
        sh.t.wait_for("These are keys to press inside the program")
        sh.wait_line("$ forms")
        sh.clear()
        # "-?" from the menu goes on the line quoted: zsh runs it instead of
        # looking for files that match.
        sh.t.type("forms")
        sh.widget()
        sh.t.wait_for(INFO)
        sh.t.type("/Ask for help")
        sh.t.wait_for("> Ask for help")
        sh.t.keys("Enter")
        sh.t.wait_for("$ [-?|-h] ->")
        sh.t.keys("Enter")
        sh.wait_line("$ echo -\\?")
        sh.t.keys("Enter")
        screen = sh.t.wait_for(lambda s: "\n-?\n" in s)
        self.assertNotIn("no matches found", screen)


if __name__ == "__main__":
    unittest.main()
