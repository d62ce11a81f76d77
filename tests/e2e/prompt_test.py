"""The interactive list at a real terminal: the first frame, search, keys,
the help screen, resizing, small windows, pastes and stray key sequences, and
every way out (a pick, quitting, an error), each leaving the terminal as it
was."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))

import fixture  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

INFO = "<ctrl-c> to exit, < / > to search."
TAR_DESC = ["Archiving utility.", "Often combined with a compression method, such as gzip or bzip2."]
TAR_TIPS = [
    ("Create an archive from files", "tar -cf target.tar file1 file2"),
    ("Create a gzipped archive from a directory", "tar -czf target.tar.gz directory"),
    ("Extract an archive into the current directory", "tar -xf archive"),
    ("Extract a gzipped archive into a target directory", "tar -xzf source.tar.gz -C directory"),
    ("List the contents of an archive verbosely", "tar -tvf source.tar"),
    ("Extract files matching a pattern from an archive", 'tar -xf source.tar --wildcards "*.html"'),
]


def tip_lines(tips, cursor=None):
    lines = []
    for i, (desc, cmd) in enumerate(tips):
        lines += [("> " if i == cursor else "  ") + desc, "  " + cmd]
    return lines


def clip(line, width):
    """A line of the list as drawn in a window too narrow for it: cut, with
    "…" in its last column."""
    return line if len(line) <= width else line[:width - 1] + "\u2026"


class PromptTest(unittest.TestCase):
    def setUp(self):
        self.home_ctx = fixture.TempHome()
        self.home = self.home_ctx.__enter__()
        self.addCleanup(self.home_ctx.__exit__, None, None, None)

    def env(self, **extra):
        return fixture.clean_env(self.home, VESK_REPOSITORY=os.path.join(self.home, "no-upstream"),
                                 **extra)

    def shell(self, width=80, height=30, **extra):
        t = Tmux.shell(env=self.env(**extra), width=width, height=height, cwd=self.home)
        self.addCleanup(t.close)
        return t

    def start(self, t, *args):
        """Runs vesk with args in the shell; returns the lines from the
        command line on, once the first frame is drawn."""
        t.run_in_shell([fixture.BINARY] + list(args))
        t.wait_for(lambda s: INFO in s or "Not found." in s)
        return self.after_command(t)

    def after_command(self, t):
        lines = t.lines()
        start = max(i for i, l in enumerate(lines) if fixture.BINARY in l)
        body = lines[start + 1:]
        while body and body[-1] == "":
            body.pop()
        return body

    def assertGivenBack(self, t, before):
        fixture.assert_terminal_given_back(self, t, before)

    def test_typical_run_up_to_the_pick(self):
        t = self.shell()
        before = t.tty_settings()
        body = self.start(t, "tar")
        self.assertEqual(body, TAR_DESC + [""] + tip_lines(TAR_TIPS[:5], cursor=0) + ["", INFO])
        self.assertEqual(t.style_of(INFO), {"fg": 31})
        self.assertFalse(t.cursor_visible())

        t.type("/")
        t.wait_for("Search  █")
        t.type("extr")
        t.wait_for("Search  extr█")
        body = self.after_command(t)
        self.assertEqual(body[2], "Search  extr█")
        shown = [l[2:] for l in body[3:] if l.startswith(("> ", "  ")) and not l.startswith("  tar")]
        self.assertEqual(sorted(shown), sorted(d for d, _ in TAR_TIPS if d.startswith("Extract")))
        self.assertEqual(t.style_of("extr"), {"fg": 37})

        t.keys("Down")
        t.wait_for(lambda s: "\n> " + body[5][2:] in s)
        t.keys("Enter")
        # The pick leads to the first argument's line; Ctrl-C there ends
        # the run with status 0.
        t.wait_for("$ source.tar ->")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        body = self.after_command(t)
        picked = body[3:5]
        self.assertEqual(body[2], "")
        self.assertTrue(picked[0].startswith("  Extract"), body)
        self.assertEqual(len([l for l in body if l.startswith("  tar")]), 1, body)
        # The line feed of argument filling, then the line Ctrl-C ended.
        self.assertEqual(body[5:7], ["", "$ source.tar ->"], body)
        self.assertTrue(body[7].startswith("__status=0"), body)
        self.assertGivenBack(t, before)

    def test_description_lines_clear_what_stood_on_their_rows(self):
        # Old text on every row, the cursor back at the top: the list is
        # drawn over it.
        t = self.shell()
        t.run_in_shell("clear; for i in $(seq 29); do printf '%079d\\n' 0; done; "
                       "printf '\\033[H'; " + fixture.BINARY + " tar")
        t.wait_for(INFO)
        lines = t.lines()
        self.assertEqual(lines[:2], TAR_DESC)
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_ctrl_c_leaves_the_first_tips_after_scrolling(self):
        t = self.shell()
        before = t.tty_settings()
        self.start(t, "tar")
        for _ in range(5):
            t.keys("Down")
        t.wait_for("> " + TAR_TIPS[5][0])
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        body = self.after_command(t)
        self.assertEqual(body[:2 + 1 + 10], TAR_DESC + [""] + tip_lines(TAR_TIPS[:5]))
        self.assertTrue(body[13].startswith("__status=0"), body)
        self.assertNotIn(INFO, t.screen())
        self.assertGivenBack(t, before)

    def paste(self, t, data):
        """Puts bytes into the pane as they are, the way a terminal passes a
        paste or a sequence on (tmux load-buffer, paste-buffer)."""
        path = os.path.join(self.home, "paste-buffer")
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        t.tmux("load-buffer", "-b", "p", path)
        t.tmux("paste-buffer", "-b", "p", "-d", "-r", "-t", "t")

    def bracketed_paste(self, t, data):
        """Pastes data as one paste, bracketed when the program asked for it
        (tmux paste-buffer -p); line feeds arrive as carriage returns."""
        path = os.path.join(self.home, "paste-buffer")
        with open(path, "w") as f:
            f.write(data)
        t.tmux("load-buffer", "-b", "p", path)
        t.tmux("paste-buffer", "-b", "p", "-d", "-p", "-t", "t")

    def test_a_paste_outside_search_mode_and_on_the_help_screen_does_nothing(self):
        t = self.shell()
        before = t.tty_settings()
        self.start(t, "tar")
        t.keys("Down")
        t.wait_for("> " + TAR_TIPS[1][0])
        # A pasted k and line end neither move nor pick; "/" typed behind
        # them is the sync point.
        self.bracketed_paste(t, "k\n")
        t.type("/")
        t.wait_for("Search  █")
        body = self.after_command(t)
        self.assertEqual(body[2:], ["Search  █"] + tip_lines(TAR_TIPS[:5], cursor=1) + ["", INFO])
        t.type("/?")
        t.wait_for("press any key to return.")
        # On the help screen the paste does not close it: "?" typed behind
        # it does, and the cursor is where it was.
        self.bracketed_paste(t, "k\n")
        t.type("?")
        t.wait_for(INFO)
        body = self.after_command(t)
        self.assertEqual(body[2:], [""] + tip_lines(TAR_TIPS[:5], cursor=1) + ["", INFO])
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertGivenBack(t, before)
        # Bracketed paste is off again: the shell gets a plain paste.
        self.bracketed_paste(t, "echo PASTE$((40+2))\n")
        t.wait_for("\nPASTE42")
        self.assertNotIn("200~", t.screen())

    def test_stray_key_sequences_are_ignored(self):
        t = self.shell()
        before = t.tty_settings()
        self.start(t, "tar")
        # Alt-j and Alt-f (from tmux and as bytes), Down in application
        # cursor form, mouse reports old and new, a paste's markers around
        # nothing, F5: only the Down moves.
        t.keys("M-f")
        self.paste(t, "\x1bj\x1bOB\x1b[M !!\x1b[<0;5;5M\x1b[<0;5;5m\x1b[200~\x1b[201~\x1b[15~")
        t.wait_for("> " + TAR_TIPS[1][0])
        # Up in the same form, then search mode: the sequences typed nothing.
        self.paste(t, "\x1bOA/")
        t.wait_for("Search  █")
        body = self.after_command(t)
        self.assertEqual(body[2:], ["Search  █"] + tip_lines(TAR_TIPS[:5], cursor=0) + ["", INFO])
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertGivenBack(t, before)

    def test_paste_into_search_over_all_tips(self):
        t = self.shell()
        before = t.tty_settings()
        self.start(t)
        t.type("/")
        t.wait_for("Search  █")
        # 10 KB in one paste, and Ctrl-C right behind it.
        text = ("copy a directory " * 600)[:10240]
        self.paste(t, text)
        t.wait_for("Not found.")
        self.assertTrue(self.after_command(t)[0].startswith("Search  copy a directory copy"))
        self.paste(t, "\x03")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertGivenBack(t, before)
        # A short paste narrows as the same text typed does.
        self.start(t)
        t.type("/")
        t.wait_for("Search  █")
        self.paste(t, "copy a directory recursively")
        t.wait_for("> Copy a directory recursively")
        pasted = self.after_command(t)
        t.keys("C-u")
        t.wait_for(lambda s: "Search  █" in s and INFO in s)
        t.type("copy a directory recursively")
        t.wait_for("> Copy a directory recursively")
        self.assertEqual(self.after_command(t), pasted)
        # Between paste markers a line end is a blank: it picks nothing.
        t.keys("C-u")
        self.paste(t, "\x1b[200~extract\r\x1b[201~x")
        t.wait_for("Search  extract x█")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_list_in_a_window_of_ten_rows(self):
        # The frame is cut to three tips (the search line, six tip lines, an
        # empty line and the information line; the cursor takes the tenth
        # row); moving keeps the cursor's tip on screen.
        t = self.shell(height=10)
        before = t.tty_settings()
        t.run_in_shell([fixture.BINARY, "tar"])  # its line scrolls off
        t.wait_for(INFO)

        def frame():
            lines = t.lines()
            while lines and lines[-1] == "":
                lines.pop()
            return lines[-9:]

        self.assertEqual(frame(), [""] + tip_lines(TAR_TIPS[:3], cursor=0) + ["", INFO])
        for n in range(1, 6):
            t.keys("Down")
            t.wait_for("> " + TAR_TIPS[n][0])
            shown = frame()
            self.assertEqual(shown[0], "", shown)
            self.assertEqual(shown[-2:], ["", INFO], shown)
            self.assertIn("> " + TAR_TIPS[n][0], shown)
            self.assertEqual(len(shown), 9, shown)
        # Taller: five tips again; shorter again: three. tmux gives the
        # program the new size a moment after it reports it: the frame for
        # the new size is the sync point.
        def cut_to(tips, cursor):
            lines = frame()
            return (lines[-2:] == ["", INFO] and "> " + TAR_TIPS[cursor][0] in lines
                    and len([l for l in t.lines() if l.startswith("  tar")]) == tips)

        t.resize(80, 24)
        t.wait_for(lambda s: cut_to(5, 5))
        t.keys("Up")
        t.wait_for(lambda s: cut_to(5, 4))
        t.resize(80, 10)
        t.wait_for(lambda s: cut_to(3, 4))
        t.keys("Up")
        t.wait_for(lambda s: cut_to(3, 3))
        self.assertEqual(frame(), [""] + tip_lines(TAR_TIPS[1:4], cursor=2) + ["", INFO])
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertGivenBack(t, before)

    def test_large_line_size_is_cut_to_the_window(self):
        # VESK_LINESIZE=50 over all tips in 24 rows: ten tips of two lines
        # fit under the search line, with the empty line and the information
        # line below them; the cursor's tip stays on screen as it moves.
        t = self.shell(height=24, VESK_LINESIZE="50")
        t.run_in_shell([fixture.BINARY])
        t.wait_for(INFO)

        def frame_ok(cursor_seen):
            lines = t.lines()
            while lines and lines[-1] == "":
                lines.pop()
            cursors = [l for l in lines if l.startswith("> ")]
            return (len(lines) == 23 and lines[-2:] == ["", INFO] and len(cursors) == 1
                    and cursors[0] not in cursor_seen)

        seen = []
        for _ in range(12):
            t.wait_for(lambda s: frame_ok(seen))
            seen.append([l for l in t.lines() if l.startswith("> ")][0])
            t.keys("Down")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_no_room_for_a_thread(self):
        # A stack limit above the address-space limit: the process runs, but
        # no thread can get its stack. The list needs none.
        limits = "ulimit -v 1000000 -s 2000000"
        probe = subprocess.run(["bash", "-c", "%s && exec %s --version" % (limits, fixture.BINARY)],
                               capture_output=True, env=self.env(), timeout=30)
        if probe.returncode != 0:
            self.skipTest("the binary does not run under these limits (a sanitizer build)")
        t = self.shell(width=200)
        before = t.tty_settings()
        t.run_in_shell("(%s && exec %s tar)" % (limits, fixture.BINARY))
        t.wait_for(INFO)
        t.keys("Down")
        t.wait_for("> " + TAR_TIPS[1][0])
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertGivenBack(t, before)

    def test_help_screen(self):
        t = self.shell()
        self.start(t, "tar")
        t.type("?")
        t.wait_for("press any key to return.")
        body = self.after_command(t)
        self.assertEqual(body[2:7], ["navigation: ← ↓ ↑ → (h,j,k,l)",
                                     "switch fuzzy and word search: ctrl-t", "toggle search: /", "",
                                     "press any key to return."])
        self.assertEqual(t.style_of("navigation: "), {"faint": True})
        self.assertEqual(t.style_of("← ↓ ↑ → (h,j,k,l)"), {"fg": 33})
        # The block never shrinks: the rest of the old frame is blanked.
        self.assertEqual(body[7:], [])
        t.keys("Down")  # closes only
        t.wait_for(INFO)
        self.assertEqual(self.after_command(t)[3], "> " + TAR_TIPS[0][0])
        # Ctrl-C acts even while help is shown.
        t.type("?")
        t.wait_for("press any key to return.")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertNotIn("press any key", t.screen())

    def test_vim_keys_on_and_off(self):
        for vim, cursor in ((None, 1), ("false", 0)):
            with self.subTest(VESK_VIMKEYS=vim):
                t = self.shell(VESK_VIMKEYS=vim)
                self.start(t, "tar")
                t.type("j")
                # A visible sync point after the key: search mode shows it.
                t.type("/")
                t.wait_for("Search  █")
                body = self.after_command(t)
                self.assertEqual(body[3 + 2 * cursor], "> " + TAR_TIPS[cursor][0])
                t.keys("C-c")
                self.assertEqual(t.wait_shell_status(), 0)

    def test_start_in_search_and_line_size(self):
        t = self.shell(VESK_STARTINSEARCH="true", VESK_LINESIZE="3")
        body = self.start(t, "tar")
        self.assertEqual(body, TAR_DESC + ["Search  █"] + tip_lines(TAR_TIPS[:3], cursor=0) + ["", INFO])
        self.assertEqual(t.style_of("█"), {"faint": True, "blink": True})
        # In search mode letters are typed, not vim keys.
        t.type("j")
        t.wait_for("Search  j█")

    def test_not_found_in_red(self):
        t = self.shell()
        self.start(t, "tar")
        t.type("/zzqx")
        t.wait_for("Search  zzqx█")
        body = self.after_command(t)
        self.assertEqual(body[2:], ["Search  zzqx█", "", "Not found."])
        self.assertEqual(t.style_of("Not found."), {"fg": 31})
        # Enter without a match picks nothing; the list stays.
        t.keys("Enter")
        t.keys("BSpace", "BSpace", "BSpace", "BSpace")
        t.wait_for(INFO)
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_control_keys_in_search_mode_type_nothing(self):
        t = self.shell()
        self.start(t, "tar")
        t.type("/a")
        t.wait_for("Search  a█")
        # Escape is followed by a key of its own sequence, so that "b"
        # cannot join it as Alt-b however fast it comes.
        for keys in (["Home"], ["Escape", "End"], ["C-g"], ["End"], ["DC"]):
            with self.subTest(keys=keys):
                for key in keys:
                    t.keys(key)
                t.type("b")
                t.wait_for("Search  ab█")
                self.assertNotIn("\ufffd", t.screen())
                t.keys("BSpace")
                t.wait_for("Search  a█")
        # Still in search mode, and the list is the one "a" narrowed.
        body = self.after_command(t)
        self.assertEqual(body[2], "Search  a█")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_resize_redraws_in_place(self):
        t = self.shell(width=80, height=30)
        self.start(t, "tar")
        t.keys("Down")
        t.wait_for("> " + TAR_TIPS[1][0])
        t.resize(100, 36)
        t.wait_for(lambda s: t.display("#{window_width}") == "100")
        t.keys("Down")
        t.wait_for("> " + TAR_TIPS[2][0])
        screen = t.screen(history=True)
        self.assertEqual(screen.count(INFO), 1, screen)
        self.assertEqual(screen.count(TAR_TIPS[0][0]), 1, screen)
        self.assertEqual(t.display("#{history_size}"), "0")
        body = self.after_command(t)
        self.assertEqual(body, TAR_DESC + [""] + tip_lines(TAR_TIPS[:5], cursor=2) + ["", INFO])
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_narrowing_redraws_one_frame_in_place(self):
        # The terminal rewraps the rows wider than the new width into
        # several, so the block's top is further up than the block's line
        # count: the redraw must still start there and leave one frame.
        # tmux keeps the cursor's row and moves the rows the rewrap adds
        # into the history; the redraw must add none. The blank lines above
        # keep the block's top on screen.
        height = 40
        t = self.shell(width=80, height=height)
        t.run_in_shell("printf '\\n%.0s' 1 2 3 4 5 6 7 8 9 10")
        self.start(t, "tar")
        for n, width in enumerate((40, 30)):
            with self.subTest(width=width):
                logical = t.tmux("capture-pane", "-p", "-J", "-S", "-", "-E", "-", "-t", "t")
                rows = sum(max(1, -(-len(l) // width)) for l in logical.split("\n")[:-1])
                t.resize(width, height)
                # The redraw for the resize (its lines are clipped where the
                # rewrapped ones are not), then one for a key.
                t.wait_for("\n" + clip(tip_lines(TAR_TIPS[:5], cursor=n)[2], width) + "\n")
                t.keys("Down")
                cursor = 1 + n
                want = [clip(l, width) for l in tip_lines(TAR_TIPS[:5], cursor=cursor)]
                t.wait_for(lambda s: "\n" + want[2 * cursor] + "\n" in s)
                screen = t.screen(history=True)
                self.assertEqual(t.display("#{history_size}"), str(rows - height), screen)
                body = t.lines()
                while body and body[-1] == "":
                    body.pop()
                desc = [TAR_DESC[1][i:i + width] for i in range(0, len(TAR_DESC[1]), width)]
                self.assertEqual(body[-len(desc) - 13:], desc + [""] + want + ["", clip(INFO, width)],
                                 screen)
                for line in TAR_DESC[:1] + [clip(l, width) for l in tip_lines(TAR_TIPS[:5])]:
                    self.assertEqual(screen.count(line[2:]), 1, (line, screen))
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertNotIn(clip(INFO, 30), t.screen(history=True))

    def test_all_tips_and_random_page(self):
        t = self.shell()
        body = self.start(t)
        self.assertEqual(body[0], "")  # no description: the search line comes first
        t.type("/memory in bytes")
        t.wait_for("> Display memory in bytes")
        t.keys("C-u")
        t.type("copy a directory recursively")
        t.wait_for("> Copy a directory recursively")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

        t.run_in_shell([fixture.BINARY, "-r"])
        t.wait_for(INFO)
        self.assertIn("> ", t.screen())
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_key_typed_with_the_pick_is_not_the_lists(self):
        t = self.shell()
        self.start(t, "tar")
        # Enter and an Alt combination in one write: the list takes Enter
        # only, and the argument line ignores the rest.
        t.type("\r\x1bf")
        t.wait_for("$ target.tar ->")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        body = self.after_command(t)
        self.assertEqual(body[2:5], ["", "  " + TAR_TIPS[0][0], "  " + TAR_TIPS[0][1]])

    def test_ctrl_c_typed_with_the_pick_is_the_lists(self):
        # Enter and Ctrl-C in one write: the Ctrl-C is a second quit of the
        # list, dropped. The argument line opens and waits for its value.
        t = self.shell()
        self.start(t, "tar")
        t.type("\r\x03")
        t.wait_for("$ target.tar ->")
        t.type("my.tar")
        t.wait_for("$ target.tar -> my.tar")
        self.assertFalse([l for l in t.lines() if l.startswith("__status=")])
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        # A tip without arguments: the question waits for its answer, and
        # "y" then Enter answers yes.
        self.start(t, "free")
        t.type("\r\x03")
        t.wait_for("? free [Y/n]")
        t.type("y\r")
        self.assertEqual(t.wait_shell_status(), 0)
        screen = t.screen()
        self.assertIn("? free [Y/n] y\n", screen)
        self.assertIn("Mem:", screen)
        self.assertNotIn("\ufffd", screen)

    def test_a_line_too_wide_ends_in_a_faint_ellipsis(self):
        t = self.shell(width=40)
        self.start(t, "tar")
        body = self.after_command(t)
        want = clip("  " + TAR_TIPS[3][0], 40)
        self.assertIn(want, body)
        self.assertTrue(want.endswith("\u2026"))
        self.assertEqual(t.style_of("\u2026", line=want), {"faint": True})
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_the_tips_left_on_screen_are_cut_as_the_list_cuts_them(self):
        # The lines a pick or a quit leaves behind are drawn with auto-wrap
        # still off: uncut, their last character would stand in the last
        # column ("...into a target directory" as "...into a targy").
        width = 40
        for how in ("pick", "quit"):
            with self.subTest(how=how):
                t = self.shell(width=width)
                self.start(t, "tar")
                if how == "pick":
                    for n in range(3):
                        t.keys("Down")
                        t.wait_for("\n" + clip(tip_lines(TAR_TIPS[:5], cursor=n + 1)[2 * n + 2], width) + "\n")
                    t.keys("Enter")
                    t.wait_for("$ source.tar.gz ->")
                    t.keys("C-c")
                    want = [clip(l, width) for l in tip_lines(TAR_TIPS[3:4])]
                else:
                    t.keys("C-c")
                    want = [clip(l, width) for l in tip_lines(TAR_TIPS[:5])]
                self.assertEqual(t.wait_shell_status(), 0)
                body = self.after_command(t)
                first = body.index("")
                self.assertEqual(body[first + 1:first + 1 + len(want)], want, body)

    def test_text_typed_with_the_pick_reaches_the_argument_line(self):
        t = self.shell()
        self.start(t, "tar")
        # Enter and the first argument's value in one write: the list takes
        # Enter only, and the bytes it read past it are the argument line's.
        t.type("\rmy.tar")
        t.wait_for("$ target.tar -> my.tar")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)


if __name__ == "__main__":
    unittest.main()
