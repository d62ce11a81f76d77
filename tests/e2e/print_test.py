"""`vesk --print` outside the widgets: the screens on the terminal whatever
standard input and output are, only the command on standard output, what
was drawn erased, and the statuses of a cancel, an error and no terminal;
and the scripts of --init-bash, --init-zsh and --init-fish."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture import (BINARY, TempHome, assert_terminal_given_back, clean_env, repo_dir,  # noqa: E402
                     run_vesk, vesk_pid)
import gitfixture as gf  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

LIST = "<ctrl-c> to exit"


class PrintTest(unittest.TestCase):
    def setUp(self):
        self.home_ctx = TempHome(extra={
            "common/greet.md": "# greet\n\n> Say hello.\n\n- Greet someone:\n\n"
                               "`printf 'hello %s\\n' {{name}}`\n",
            "common/esc.md": "# esc\n\n> Bad page.\n\n- Colour:\n\n`echo \x1b[31m{{x}}`\n",
            "osx/pbpaste.md": "# pbpaste\n\n> Paste.\n\n- Paste:\n\n`pbpaste {{x}}`\n",
            "common/wide.md": "# wide\n\n> " + "wide\u4e2d " * 30 + "\n> \tTabbed.\n\n"
                              "- A tip:\n\n`echo {{x}}`\n",
        })
        self.home = self.home_ctx.__enter__()
        self.addCleanup(self.home_ctx.__exit__, None, None, None)
        self.work = tempfile.mkdtemp(prefix="vesk-work-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def shell(self, **env):
        t = Tmux.shell(env=clean_env(self.home, **env), cwd=self.work)
        self.addCleanup(t.close)
        return t

    def test_command_substitution_gets_the_command_and_the_screens_are_erased(self):
        # Standard output a pipe (the substitution's), standard input a
        # terminal, a pipe, or the null device: the screens are on the
        # terminal all the same.
        show = "printf '<%s>\\n' \"$x\""
        for line in ("x=$(%s --print greet); " + show,
                     "true | { x=$(%s --print greet); " + show + "; }",
                     "x=$(%s --print greet </dev/null); " + show):
            with self.subTest(line=line):
                t = self.shell()
                before = t.tty_settings()
                t.run_in_shell(line.replace("%s --print", BINARY + " --print"))
                t.wait_for("Say hello.")
                t.wait_for(LIST)
                t.keys("Enter")
                t.wait_for("$ name ->")
                t.type("world")
                t.wait_for("-> world")
                t.keys("Enter")
                self.assertEqual(t.wait_shell_status(), 0)
                screen = t.screen()
                self.assertIn("<printf 'hello %s\\n' world>", screen)
                for drawn in ("Say hello.", "Greet someone", "name ->", LIST):
                    self.assertNotIn(drawn, screen)
                assert_terminal_given_back(self, t, before)

    def test_what_was_drawn_is_erased_whatever_the_rows_wrap_into(self):
        # A description wider than the window (wide characters, a tab), and
        # an argument line that wraps: the shell's rows above stay, the line
        # of the command stands right below them.
        t = self.shell()
        t.run_in_shell("seq 3")
        self.assertEqual(t.wait_shell_status(), 0)
        t.run_in_shell("x=$(%s --print wide); printf '<%%s>\\n' \"$x\"" % BINARY)
        t.wait_for(LIST)
        t.keys("Enter")
        t.wait_for("$ x ->")
        t.type("v" * 100)
        t.wait_for("v" * 60)
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 0)
        rows = [r for r in t.screen().split("\n") if r.strip()]
        # The typed line takes two rows, then at once the output (two rows).
        self.assertEqual(rows[:5], ["$ seq 3; echo __status=$?__1", "1", "2", "3", "__status=0__1"])
        self.assertEqual(rows[7:], ["<echo " + "v" * 74, "v" * 26 + ">", "__status=0__2", "$"], rows)

    def test_the_cursor_goes_back_to_its_column_in_the_start_row(self):
        # What comes after the run goes on where "abc" ended, whether the
        # screens scrolled the window or not.
        for before in ("", "seq 40; "):
            with self.subTest(before=before):
                t = self.shell()
                t.run_in_shell("%sprintf abc; x=$(%s --print greet); echo \"[$?]\"" % (before, BINARY))
                t.wait_for(LIST)
                t.keys("C-c")
                self.assertEqual(t.wait_shell_status(), 0)
                rows = [r for r in t.screen().split("\n") if r.strip()]
                self.assertEqual(rows[-3:], ["abc[130]", "__status=0__1", "$"], rows)
                self.assertNotIn("Say hello.", t.screen())

    def test_a_note_of_the_lookup_is_shown_once_above_the_screens(self):
        t = self.shell()
        t.run_in_shell("x=$(%s --print pbpaste); printf '<%%s>\\n' \"$x\"" % BINARY)
        t.wait_for(LIST)
        t.keys("Enter")
        t.wait_for("$ x ->")
        t.type("y")
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 0)
        rows = [r for r in t.screen().split("\n") if r.strip()]
        note = "This page (pbpaste) is for osx, not for linux."
        self.assertEqual(rows[-4:], [note, "<pbpaste y>", "__status=0__1", "$"], rows)

    def test_a_cancel_prints_nothing_and_ends_with_130(self):
        out = os.path.join(self.work, "out.txt")
        for keys in (["C-c"], ["Enter", "C-c"]):
            with self.subTest(keys=keys):
                t = self.shell()
                before = t.tty_settings()
                t.run_in_shell("%s --print greet > %s" % (BINARY, out))
                t.wait_for(LIST)
                t.keys(keys[0])
                if len(keys) > 1:
                    t.wait_for("$ name ->")
                    t.keys(keys[1])
                self.assertEqual(t.wait_shell_status(), 130)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"")
                self.assertNotIn("Say hello.", t.screen())
                assert_terminal_given_back(self, t, before)

    def test_a_termination_signal_erases_what_was_drawn(self):
        # In the list and on an argument line, after shell rows above.
        for at in ("list", "argument"):
            with self.subTest(at=at):
                t = self.shell()
                t.run_in_shell("seq 3")
                self.assertEqual(t.wait_shell_status(), 0)
                before = t.tty_settings()
                t.run_in_shell("x=$(%s --print greet); echo \"[$x]\"" % BINARY)
                t.wait_for(LIST)
                if at == "argument":
                    t.keys("Enter")
                    t.wait_for("$ name ->")
                os.kill(vesk_pid(t), signal.SIGTERM)
                self.assertEqual(t.wait_shell_status(), 0)
                screen = t.screen()
                for drawn in ("Say hello.", "Greet someone", "name ->", LIST):
                    self.assertNotIn(drawn, screen)
                rows = [r for r in screen.split("\n") if r.strip()]
                self.assertEqual(rows[:5], ["$ seq 3; echo __status=$?__1", "1", "2", "3",
                                            "__status=0__1"], rows)
                # The command's rows stay (one, or two where the path is long),
                # and the shell goes on right below them.
                self.assertEqual(rows[-3:], ["[]", "__status=0__2", "$"], rows)
                self.assertTrue("".join(rows[5:-3]).endswith("echo __status=$?__2"), rows)
                assert_terminal_given_back(self, t, before)

    def test_a_page_command_with_a_control_is_refused_with_status_1(self):
        t = self.shell()
        t.run_in_shell("%s --print esc > %s/out.txt" % (BINARY, self.work))
        t.wait_for(LIST)
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 1)
        screen = t.screen()
        self.assertIn("the command from the page esc holds a control character", screen)
        self.assertNotIn("->", screen)
        self.assertEqual(os.path.getsize(os.path.join(self.work, "out.txt")), 0)

    def test_a_file_name_with_a_control_is_refused_naming_the_file(self):
        open(os.path.join(self.work, "a\x1b[2Jb.txt"), "w").close()
        t = self.shell()
        t.run_in_shell("%s --print greet > %s/out.txt" % (BINARY, self.work))
        t.wait_for(LIST)
        t.keys("Enter")
        t.wait_for("$ name ->")
        t.type("a")
        t.keys("Tab")
        t.wait_for(lambda s: any(r.endswith("-> a\ufffd\\[2Jb.txt") for r in s.split("\n")))
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 1)
        screen = t.screen()
        self.assertIn("the file name a\ufffd[2Jb.txt holds a control character: it is not put", screen)
        self.assertNotIn("page greet", screen)
        self.assertEqual(os.path.getsize(os.path.join(self.work, "out.txt")), 0)

    def test_without_a_terminal_a_clear_message_and_status_1(self):
        r = subprocess.run([BINARY, "--print", "tar"], stdin=subprocess.DEVNULL,
                           capture_output=True, env=clean_env(self.home), timeout=60,
                           start_new_session=True)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        self.assertTrue(r.stderr.startswith(b"no terminal for --print: /dev/tty: "), r.stderr)

    def test_a_first_clone_is_shown_on_the_terminal_and_the_run_goes_on(self):
        # No clone yet: the banner, the progress and the clone's line are on
        # the terminal, the command alone reaches standard output.
        up = gf.make_page_repo(os.path.join(self.work, "up"), extra={
            "pages/common/greet.md": "# greet\n\n> Say hello.\n\n- Greet someone:\n\n`echo hi {{name}}`\n"})
        shutil.rmtree(repo_dir(self.home))
        t = self.shell(VESK_REPOSITORY="file://" + up)
        t.run_in_shell("x=$(%s --print greet); printf '<%%s>\\n' \"$x\"" % BINARY)
        t.wait_for("Successfully cloned into: ")
        t.wait_for(LIST)
        t.keys("Enter")
        t.wait_for("$ name ->")
        t.type("you")
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn("<echo hi you>", t.screen())
        self.assertTrue(os.path.exists(os.path.join(repo_dir(self.home), "pages", "common", "greet.md")))

    def test_static_mode_and_maintenance_are_as_without_print(self):
        for args in (["-s", "tar"], ["-u"], ["-c", "-s"]):
            with self.subTest(args=args):
                with TempHome() as home:
                    plain = run_vesk(args, home, VESK_REPOSITORY="file:///nonexistent/pages.git")
                    printed = run_vesk(["--print"] + args, home,
                                       VESK_REPOSITORY="file:///nonexistent/pages.git")
                self.assertEqual((printed.returncode, printed.stdout, printed.stderr),
                                 (plain.returncode, plain.stdout, plain.stderr))

    def test_init_scripts_are_valid_and_bind_the_widget(self):
        cases = [
            ("--init-bash", ["bash", "-n"], 'bind -m vi-insert -x \'"\\C-g": vesk_widget\''),
            ("--init-zsh", ["zsh", "-n"], "bindkey -M viins '^G' vesk_widget"),
            ("--init-fish", ["fish", "--no-config", "-n"], "bind -M insert \\cg vesk_widget"),
        ]
        for flag, check, binding in cases:
            with self.subTest(flag=flag):
                r = run_vesk([flag], self.home)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertIn(binding.encode(), r.stdout)
                syntax = subprocess.run(check, input=r.stdout, capture_output=True, timeout=60,
                                        env=clean_env(self.home))
                self.assertEqual(syntax.returncode, 0, syntax.stderr)
                # No repository is needed, and none is made.
                self.assertFalse(os.path.exists(os.path.join(self.home, ".local", "share",
                                                             "vesk.old")))

    def test_the_new_flags_are_not_in_the_usage_text(self):
        r = run_vesk(["--help"], self.home)
        for flag in (b"--print", b"--init-bash", b"--init-zsh", b"--init-fish"):
            self.assertNotIn(flag, r.stderr)
        long_help = run_vesk(["--help-long"], self.home).stdout
        for flag in (b"--print", b"--init-bash", b"--init-zsh", b"--init-fish"):
            self.assertIn(flag, long_help)


if __name__ == "__main__":
    unittest.main()
