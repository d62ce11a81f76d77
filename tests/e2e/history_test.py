"""Memory between runs at a real terminal: the tips run come first in the
list of all tips, a page's list marks them, an argument line's Up brings
back earlier values, print mode records too, and VESK_HISTORY=off changes
nothing at all."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))

import fixture  # noqa: E402
from tmuxdriver import Tmux, timeout_scale  # noqa: E402

INFO = "<ctrl-c> to exit, < / > to search."

PAGES = {
    "common/hone.md": (
        "# hone\n\n> Says things.\n\n"
        "- Say one:\n\n`echo one {{word}}`\n\n"
        "- Say two:\n\n`echo two {{word}}`\n\n"
        "- Say three:\n\n`echo three`\n"
    ),
    "common/htwo.md": "# htwo\n\n> Other things.\n\n- Say four:\n\n`echo four {{word}}`\n",
    "common/git-hist.md": "# git hist\n\n> Git things.\n\n- Show history:\n\n`git hist {{word}}`\n",
}

# The list of all tips without any history: page by page, in page order.
PLAIN_ORDER = ["Say one", "Say two", "Say three", "Say four"]


class HistoryTest(unittest.TestCase):
    def setUp(self):
        self.home_ctx = fixture.TempHome(pages=None, extra=PAGES)
        self.home = self.home_ctx.__enter__()
        self.addCleanup(self.home_ctx.__exit__, None, None, None)
        self.file = os.path.join(self.home, ".local", "state", "vesk", "history")

    def shell(self, **env):
        # Room for every tip of the pages in the list's window.
        env.setdefault("VESK_LINESIZE", "10")
        env = fixture.clean_env(self.home, VESK_REPOSITORY=os.path.join(self.home, "none"), **env)
        t = Tmux.shell(env=env, width=80, height=32)
        self.addCleanup(t.close)
        return t

    def run_tip(self, t, page, downs, values=(), args=()):
        """Runs vesk on the page (none: all tips), picks the tip `downs`
        rows down, types each value and Enter, and says yes."""
        t.run_in_shell([fixture.BINARY] + list(args) + ([page] if page else []))
        t.wait_for(INFO)
        t.keys(*(["Down"] * downs))
        t.keys("Enter")
        for value in values:
            t.wait_for(" ->")
            t.type(value)
            t.keys("Enter")
        t.wait_for("[Y/n]")
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 0)
        t.type("clear\r")
        t.wait_for(lambda s: "[Y/n]" not in s)

    def listed(self, t):
        """The tip descriptions on the list's screen, top to bottom."""
        return self.listed_in(t.wait_for(INFO))

    @staticmethod
    def listed_in(screen):
        out = []
        for line in screen.split("\n"):
            text = line.strip().lstrip("> ").strip()
            if text.startswith("Say "):
                out.append(" ".join(text.split()[:2]))
        return out

    def records(self, count=None):
        """The file's records, split into fields; with count, once it holds
        that many (a print run records after it has ended)."""
        deadline = time.monotonic() + 10 * timeout_scale()
        while True:
            try:
                with open(self.file, "rb") as f:
                    data = f.read()
            except FileNotFoundError:
                data = b""
            lines = data.splitlines()
            if count is None or (len(lines) >= count and data.endswith(b"\n")):
                return [line.split(b"\t") for line in lines]
            if time.monotonic() > deadline:
                raise AssertionError("the history holds %r" % data)
            time.sleep(0.02)

    def test_the_tips_run_come_first_in_all_tips(self):
        t = self.shell()
        t.run_in_shell([fixture.BINARY])
        self.assertEqual(self.listed(t), PLAIN_ORDER)
        t.type("/Say")
        searched = self.listed_in(t.wait_for("Search  Say"))
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        # Three runs: "Say three" twice, "Say four" once.
        self.run_tip(t, "hone", 2)
        self.run_tip(t, "htwo", 0, ["x"])
        self.run_tip(t, "hone", 2)
        t.run_in_shell([fixture.BINARY])
        self.assertEqual(self.listed(t), ["Say three", "Say four", "Say one", "Say two"])
        # A search keeps its order.
        t.type("/Say")
        self.assertEqual(self.listed_in(t.wait_for("Search  Say")), searched)
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        # The file is the user's alone.
        self.assertEqual(os.stat(self.file).st_mode & 0o777, 0o600)
        self.assertEqual([r[2] for r in self.records()], [b"hone", b"htwo", b"hone"])

    def test_a_tip_no_page_holds_any_longer_is_dropped(self):
        t = self.shell()
        self.run_tip(t, "hone", 2)
        self.run_tip(t, "htwo", 0, ["x"])
        # The page no longer holds "Say three".
        page = os.path.join(fixture.repo_dir(self.home), "pages", "common", "hone.md")
        with open(page, "w") as f:
            f.write(PAGES["common/hone.md"].split("- Say three")[0])
        t.run_in_shell([fixture.BINARY])
        self.assertEqual(self.listed(t), ["Say four", "Say one", "Say two"])
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_a_tip_picked_among_all_tips_is_recorded_under_its_page(self):
        # The page is found from the command's leading words.
        t = self.shell()
        t.run_in_shell('x=$(%s --print); printf "<%%s>\\n" "$x"' % fixture.BINARY)
        t.wait_for(INFO)
        t.keys("Enter")
        t.wait_for("$ word ->")
        t.type("y")
        t.keys("Enter")
        t.wait_for("<git hist y>")
        self.assertEqual(self.records(1)[0][2:], [b"git-hist", b"git hist {{word}}", b"", b"word", b"=y"])

    def test_a_page_list_keeps_its_order_and_marks_the_tips_run(self):
        t = self.shell()
        self.run_tip(t, "hone", 1, ["v"])
        t.run_in_shell([fixture.BINARY, "hone"])
        self.assertEqual(self.listed(t), ["Say one", "Say two", "Say three"])
        screen = t.wait_for(INFO)
        marked = [line for line in screen.split("\n") if "\u21ba" in line]
        self.assertEqual(len(marked), 1, screen)
        self.assertIn("Say two", marked[0])
        self.assertTrue(t.style_of("\u21ba").get("faint"), t.style_of("\u21ba"))
        t.keys("C-c")

    def test_up_on_an_argument_line_brings_back_earlier_values(self):
        t = self.shell()
        self.run_tip(t, "hone", 0, ["alpha"])
        self.run_tip(t, "hone", 0, ["beta"])
        # Given on another page: offered after this page's own.
        self.run_tip(t, "htwo", 0, ["gamma"])
        t.run_in_shell([fixture.BINARY, "hone"])
        t.wait_for(INFO)
        t.keys("Enter")
        t.wait_for("$ word ->")
        t.keys("Up")
        t.wait_for("$ word -> beta")
        t.keys("Up")
        t.wait_for("$ word -> alpha")
        t.keys("Up")
        t.wait_for("$ word -> gamma")
        t.keys("Down", "Down")
        t.wait_for("$ word -> beta")
        t.keys("Enter")
        t.wait_for("? echo one beta [Y/n]")
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_a_value_is_kept_plain_and_comes_back_quoted_once(self):
        t = self.shell()
        # Typed with its quotes, kept without them; several words as typed.
        self.run_tip(t, "hone", 0, ["'it'\\''s $x'"])
        self.run_tip(t, "hone", 1, ["-n two"])
        self.assertEqual([r[6] for r in self.records()], [b"=it's $x", b":-n two"])
        t.run_in_shell([fixture.BINARY, "hone"])
        t.wait_for(INFO)
        t.keys("Enter")
        # The hint is the newest; Up, then Up again: the value written as
        # it is typed here.
        t.wait_for("$ word -> -n two")
        t.keys("Up")
        t.wait_for("$ word -> -n two")
        t.keys("Up")
        t.wait_for("$ word -> it\\'s\\ \\$x")
        t.keys("Enter")
        t.wait_for("[Y/n]")
        t.keys("Enter")
        self.assertEqual(t.wait_shell_status(), 0)
        # One word, quoted once; kept as it was.
        t.wait_for("one it's $x")
        self.assertEqual(self.records(3)[2][6], b"=it's $x")

    def test_the_hint_shows_the_value_given_last(self):
        t = self.shell()
        # Without one, the page's example: the placeholder's text.
        t.run_in_shell([fixture.BINARY, "hone"])
        t.wait_for(INFO)
        t.keys("Enter")
        t.wait_for("$ word -> word")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        self.run_tip(t, "hone", 0, ["alpha"])
        self.run_tip(t, "hone", 1, ["beta"])
        t.run_in_shell([fixture.BINARY, "hone"])
        t.wait_for(INFO)
        t.keys("Enter")
        t.wait_for("$ word -> beta")
        self.assertTrue(t.style_of("beta", line="$ word -> ").get("faint"))
        # Typing replaces it.
        t.type("x")
        t.wait_for(lambda s: "$ word -> x" in s and "beta" not in s)
        t.keys("C-c")

    def test_enter_on_an_empty_line_still_gives_the_empty_value(self):
        t = self.shell()
        self.run_tip(t, "hone", 0, ["alpha"])
        t.run_in_shell([fixture.BINARY, "hone"])
        t.wait_for(INFO)
        t.keys("Enter")
        t.wait_for("$ word ->")
        t.keys("Enter")
        t.wait_for("? echo one  [Y/n]")
        t.type("n\r")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_print_mode_records_the_printed_command(self):
        t = self.shell()
        t.run_in_shell('x=$(%s --print hone); printf "<%%s>\\n" "$x"' % fixture.BINARY)
        t.wait_for(INFO)
        t.keys("Down", "Enter")
        t.wait_for("$ word ->")
        t.type("printed")
        t.keys("Enter")
        t.wait_for("<echo two printed>")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertEqual(self.records(1)[0][2:], [b"hone", b"echo two {{word}}", b"", b"word", b"=printed"])

    def test_history_off_records_nothing_and_changes_nothing(self):
        t = self.shell()
        self.run_tip(t, "hone", 2)
        with open(self.file, "rb") as f:
            before = f.read()
        off = self.shell(VESK_HISTORY="off")
        off.run_in_shell([fixture.BINARY])
        self.assertEqual(self.listed(off), PLAIN_ORDER)
        off.keys("C-c")
        self.assertEqual(off.wait_shell_status(), 0)
        off.run_in_shell([fixture.BINARY, "hone"])
        screen = off.wait_for(INFO)
        self.assertNotIn("\u21ba", screen)
        off.keys("C-c")
        self.run_tip(off, "hone", 0, ["quiet"])
        with open(self.file, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_a_form_picked_from_a_menu_is_kept_as_picked(self):
        # A home of its own: a page whose menu offers option forms.
        home_ctx = fixture.TempHome(pages=None, extra={
            "common/zap.md": "# zap\n\n> Zaps.\n\n- Zap it:\n\n`echo zap {{[-rf|--recursive]}}`\n"})
        self.home = home_ctx.__enter__()
        self.addCleanup(home_ctx.__exit__, None, None, None)
        self.file = os.path.join(self.home, ".local", "state", "vesk", "history")
        t = self.shell()
        for keys, form in (((), b"-rf"), (("Tab",), b"--recursive")):
            t.run_in_shell([fixture.BINARY, "zap"])
            t.wait_for(INFO)
            t.keys("Enter")
            t.wait_for("$ [-rf|--recursive] ->")
            t.keys(*keys, "Enter")
            t.wait_for("[Y/n]")
            t.keys("Enter")
            self.assertEqual(t.wait_shell_status(), 0)
            self.assertIn("\nzap " + form.decode() + "\n", t.screen())
            t.type("clear\r")
            t.wait_for(lambda s: "[Y/n]" not in s)
        records = self.records(2)
        self.assertEqual([r[5:] for r in records],
                         [[b"[-rf|--recursive]", b"=-rf"], [b"[-rf|--recursive]", b"=--recursive"]])

    def test_a_setting_other_than_on_or_off_is_an_error(self):
        for value in ("on", "ON", ""):
            with self.subTest(value=value):
                r = fixture.run_vesk(["-s", "hone"], self.home, VESK_HISTORY=value)
                self.assertEqual(r.returncode, 0)
                self.assertNotIn(b"VESK_HISTORY", r.stderr)
        # At a terminal: the message, status 1, nothing shown, nothing recorded.
        t = self.shell(VESK_HISTORY="bogus")
        t.run_in_shell([fixture.BINARY, "hone"])
        screen = t.wait_for('VESK_HISTORY must be on or off, not "bogus"')
        self.assertEqual(t.wait_shell_status(), 1)
        self.assertNotIn(INFO, screen)
        self.assertFalse(os.path.exists(self.file))

    def test_without_history_nothing_is_written_until_a_run(self):
        t = self.shell()
        t.run_in_shell([fixture.BINARY, "hone"])
        t.wait_for(INFO)
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        # Saying no runs nothing and records nothing.
        t.run_in_shell([fixture.BINARY, "hone"])
        t.wait_for(INFO)
        t.keys("Down", "Down", "Enter")
        t.wait_for("[Y/n]")
        t.type("n\r")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertFalse(os.path.exists(self.file))


class WordSearchTiesTest(unittest.TestCase):
    """In the word search, the tips run win ties, and only ties."""

    shell = HistoryTest.shell
    run_tip = HistoryTest.run_tip
    listed_in = staticmethod(HistoryTest.listed_in)

    PAGES = {
        "common/tie.md": (
            "# tie\n\n> Tied things.\n\n"
            "- Say alpha:\n\n`echo alpha`\n\n"
            "- Say beta:\n\n`echo beta`\n\n"
            "- Say gamma:\n\n`echo gamma`\n\n"
            "- Say delta:\n\n`echo delta`\n\n"
            "- Say it twice, say:\n\n`echo twice`\n"
        ),
    }

    def setUp(self):
        self.home_ctx = fixture.TempHome(pages=None, extra=self.PAGES)
        self.home = self.home_ctx.__enter__()
        self.addCleanup(self.home_ctx.__exit__, None, None, None)
        self.file = os.path.join(self.home, ".local", "state", "vesk", "history")

    def test_the_tips_run_win_ties(self):
        # Every tip but the last holds "say" once, and ties; the last holds
        # it twice and stays first, though never run.
        t = self.shell(VESK_SEARCH="words")
        self.run_tip(t, "tie", 3)
        self.run_tip(t, "tie", 3)
        self.run_tip(t, "tie", 2)
        for page, order in [
            # All tips: by frecency (delta run twice, gamma once).
            (None, ["Say it", "Say delta", "Say gamma", "Say alpha", "Say beta"]),
            # A page's list: the tips run, then the others, in page order.
            ("tie", ["Say it", "Say gamma", "Say delta", "Say alpha", "Say beta"]),
        ]:
            with self.subTest(page=page):
                t.run_in_shell([fixture.BINARY] + ([page] if page else []))
                t.wait_for(INFO)
                t.type("/say")
                self.assertEqual(self.listed_in(t.wait_for("Words  say")), order)
                t.keys("C-c")
                self.assertEqual(t.wait_shell_status(), 0)
                t.type("clear\r")
                t.wait_for(lambda s: "Say" not in s)


class RecordWhileRunningTest(unittest.TestCase):
    """A run is recorded while its command runs, however the command ends,
    and when vesk itself is ended by a signal meanwhile."""

    PAGES = {
        "common/hend.md": (
            "# hend\n\n> Ends in ways.\n\n"
            "- Fail:\n\n`false`\n\n"
            "- Be killed:\n\n`sh -c 'kill -KILL $$'`\n\n"
            "- End the caller:\n\n`sh -c 'kill -TERM $PPID; exec sleep 5'`\n\n"
            "- Not start:\n\n`no-such-program-here`\n"
        ),
    }

    def test_every_ending_is_recorded(self):
        with fixture.TempHome(pages=None, extra=self.PAGES) as home:
            file = os.path.join(home, ".local", "state", "vesk", "history")
            env = fixture.clean_env(home, VESK_REPOSITORY=os.path.join(home, "none"),
                                    VESK_LINESIZE="10")
            t = Tmux.shell(env=env, width=80, height=32)
            self.addCleanup(t.close)
            before = t.tty_settings()
            cases = [
                (0, "false", 1),
                (1, "sh -c 'kill -KILL $$'", 1),
                # vesk passes the signal on and ends by it, once recorded.
                (2, "sh -c 'kill -TERM $PPID; exec sleep 5'", 128 + 15),
                (3, "no-such-program-here", 1),
            ]
            for n, (downs, command, status) in enumerate(cases, 1):
                with self.subTest(command=command):
                    t.run_in_shell([fixture.BINARY, "hend"])
                    t.wait_for(INFO)
                    t.keys(*(["Down"] * downs))
                    t.keys("Enter")
                    t.wait_for("[Y/n]")
                    t.keys("Enter")
                    self.assertEqual(t.wait_shell_status(), status)
                    with open(file, "rb") as f:
                        last = f.read().splitlines()[-1].split(b"\t")
                    self.assertEqual(last[2:4], [b"hend", command.encode()])
                    self.assertEqual(t.tty_settings(), before)
                    t.type("clear\r")
                    t.wait_for(lambda s: "[Y/n]" not in s)
            with open(file, "rb") as f:
                self.assertEqual(len(f.read().splitlines()), len(cases))


if __name__ == "__main__":
    unittest.main()
