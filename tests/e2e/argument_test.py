"""Argument lines at a real terminal: the line "$ name -> ", the completion
menu (order, colours, acceptance, room at the bottom of the window), the
ways out (Enter, Ctrl-D, Ctrl-C), keys typed ahead across the end of the
list, names that hold escape sequences, and a resize while a line is open."""

import fcntl
import os
import platform
import shutil
import signal
import struct
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(__file__))

import fixture  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

INFO = "<ctrl-c> to exit, < / > to search."

PAGES = {
    "common/argfile.md": "# argfile\n\n> Reads a file.\n\n- Show a text file:\n\n`cat {{file.txt}}`\n",
    "common/argtar.md": "# argtar\n\n> Archives.\n\n- Extract:\n\n`tar -xf {{archive.tar}}`\n",
    "common/argcopy.md": "# argcopy\n\n> Copies.\n\n- Copy a file:\n\n`cp {{source}} {{target}}`\n",
    "common/arglong.md": "# arglong\n\n> Long name.\n\n- Show:\n\n`cat {{%s}}`\n" % ("n" * 150),
}


class ArgumentLineTest(unittest.TestCase):
    def setUp(self):
        self.home_ctx = fixture.TempHome(extra=PAGES)
        self.home = self.home_ctx.__enter__()
        self.addCleanup(self.home_ctx.__exit__, None, None, None)
        # The working directory the completer lists.
        self.work = tempfile.mkdtemp(prefix="vesk-args-")
        self.addCleanup(shutil.rmtree, self.work, True)
        for name in ("a.md", "b.txt", "docs/readme.txt"):
            path = os.path.join(self.work, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").close()
        os.makedirs(os.path.join(self.work, "c"))

    def shell(self, width=80, height=30):
        env = fixture.clean_env(self.home, VESK_REPOSITORY=os.path.join(self.home, "no-upstream"))
        t = Tmux.shell(env=env, width=width, height=height, cwd=self.work)
        self.addCleanup(t.close)
        return t

    def pick(self, t, page, then=""):
        """Runs vesk on the page and picks its first tip with Enter (and
        `then` in the same write)."""
        t.run_in_shell([fixture.BINARY, page])
        t.wait_for(INFO)
        t.type("\r" + then)

    def wait_row(self, t, text):
        """Waits for a menu row showing text alone."""
        t.wait_for(lambda s: any(l.strip() == text for l in s.split("\n")))

    def menu_rows(self, t):
        return [l.strip() for l in t.lines() if l.startswith(" ") and l.strip() in
                ("a.md", "b.txt", "c", "docs")]

    def assertEchoing(self, t, before):
        fixture.assert_terminal_given_back(self, t, before)

    def test_menu_order_colours_and_highlight(self):
        t = self.shell()
        self.pick(t, "argfile")
        t.wait_for("$ file.txt ->")
        self.assertEqual(self.menu_rows(t), [])  # no menu before the first key
        self.assertEqual(t.style_of("$ file.txt ->"), {})
        t.keys("Tab")
        self.wait_row(t, "b.txt")
        # The argument's extension first, then the rest in name order.
        self.assertEqual(self.menu_rows(t), ["b.txt", "a.md", "c", "docs"])
        self.assertEqual(t.style_of(" b.txt "), {"fg": 97, "bg": 46})
        self.assertEqual(t.style_of("b.txt", line="$ file.txt"), None)  # nothing previewed yet
        t.keys("Tab")
        t.wait_for("$ file.txt -> b.txt")
        self.assertEqual(t.style_of(" b.txt ", line=" b.txt "), {"fg": 30, "bold": True, "bg": 106})
        self.assertEqual(t.style_of(" a.md "), {"fg": 97, "bg": 46})
        self.assertEqual(t.style_of("b.txt", line="$ file.txt"), {"fg": 36})  # the preview
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_acceptance_keeps_the_directory_and_the_menu_goes_with_the_line(self):
        t = self.shell(height=12)
        before = t.tty_settings()
        self.pick(t, "argcopy")
        t.wait_for("$ source ->")
        # The line stands near the bottom: the screen scrolls to make room.
        t.type("docs/re")
        self.wait_row(t, "readme.txt")
        lines = t.lines()
        row = next(i for i, l in enumerate(lines) if l.startswith("$ source -> docs/re"))
        self.assertEqual(lines[row + 1].strip(), "readme.txt")
        self.assertEqual(t.style_of("docs/re"), {"fg": 36})
        t.keys("Tab")
        t.wait_for("$ source -> docs/readme.txt")
        t.keys("Enter")
        t.wait_for("$ target ->")
        screen = t.screen()
        self.assertNotIn("readme.txt", [l.strip() for l in t.lines()])  # the menu's rows are gone
        self.assertIn("$ source -> docs/readme.txt\n$ target ->", screen)
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertEchoing(t, before)

    def test_ctrl_d_on_an_empty_line_goes_on_and_ctrl_c_ends_with_status_0(self):
        t = self.shell()
        before = t.tty_settings()
        self.pick(t, "argcopy")
        t.wait_for("$ source ->")
        t.keys("C-d")
        t.wait_for("$ target ->")
        self.assertIn("$ source ->\n$ target ->", t.screen())
        t.type("typed")
        t.wait_for("$ target -> typed")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        # The line stays as typed, the status comes below it.
        self.assertIn("$ target -> typed\n__status=0", t.screen())
        self.assertEchoing(t, before)

    def test_a_value_filling_its_row_leaves_no_blank_row_below(self):
        t = self.shell(width=40)
        self.pick(t, "argcopy")
        t.wait_for("$ source ->")
        value = "v" * (40 - len("$ source -> "))  # ends in the last column
        t.type(value)
        t.wait_for("$ source -> " + value)
        t.keys("Enter")
        t.wait_for("$ target ->")
        self.assertIn("$ source -> " + value + "\n$ target ->", t.screen())
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_one_argument_asked_once(self):
        t = self.shell()
        self.pick(t, "argtar")
        t.wait_for("$ archive.tar ->")
        t.type("x.tar")
        t.wait_for("$ archive.tar -> x.tar")
        t.keys("Enter")
        t.wait_for("? tar -xf x.tar [Y/n]")
        self.assertEqual(t.screen().count("->"), 1)
        t.type("n\r")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_values_reach_the_confirmation(self):
        t = self.shell()
        self.pick(t, "argcopy")
        t.wait_for("$ source ->")
        t.keys("C-d")  # an empty value
        t.wait_for("$ target ->")
        t.type("my b")
        t.wait_for("$ target -> my b")
        t.keys("Enter")
        t.wait_for("? cp  my b [Y/n]")
        t.type("n\r")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_keys_typed_ahead_reach_every_line_and_the_question(self):
        t = self.shell()
        self.pick(t, "argcopy", then="x\ry\rn\r")  # all in the write of the pick
        self.assertEqual(t.wait_shell_status(), 0)
        screen = t.screen()
        self.assertIn("$ source -> x\n$ target -> y\n? cp x y [Y/n] n", screen)

    def test_keys_typed_with_the_pick_reach_the_argument_line(self):
        t = self.shell()
        self.pick(t, "argcopy", then="x")  # one write: Enter and "x"
        t.wait_for("$ source -> x")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)
        # Typed right after the Enter, without waiting for the line.
        self.pick(t, "argcopy")
        t.type("yz")
        t.wait_for("$ source -> yz")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def paste(self, t, data, keep_line_feeds=False):
        """Pastes data into the pane as one paste: bracketed when the
        program asked for it. tmux turns line feeds into carriage returns
        (as a terminal sends Enter) unless keep_line_feeds."""
        fd, path = tempfile.mkstemp(prefix="paste-", dir=os.path.dirname(self.work))
        with os.fdopen(fd, "w") as f:
            f.write(data)
        self.addCleanup(os.remove, path)
        t.tmux("load-buffer", path)
        t.tmux("paste-buffer", "-p", *(["-r"] if keep_line_feeds else []), "-t", "t")

    def test_a_paste_never_ends_a_line_nor_answers_the_question(self):
        cases = [
            # page, pasted, keep line feeds, the line once pasted, what is asked after Enter
            ("argtar", "hello\n\n", False, "$ archive.tar -> hello  ", "? tar -xf hello   [Y/n]"),
            ("argtar", "hello\n\n", True, "$ archive.tar -> hello  ", "? tar -xf hello   [Y/n]"),
            ("argcopy", "a\nb\ny\n", False, "$ source -> a b y ", "$ target ->"),
            ("argtar", "x\ty\x1b[A\x03\x04z\n", False, "$ archive.tar -> x y[Az ", "? tar -xf x y[Az  [Y/n]"),
        ]
        for page, data, lf, line, asked in cases:
            with self.subTest(page=page, data=data, keep_line_feeds=lf):
                t = self.shell()
                before = t.tty_settings()
                self.pick(t, page)
                t.wait_for("$ %s ->" % ("archive.tar" if page == "argtar" else "source"))
                self.paste(t, data, lf)
                t.type("X")  # typed after the paste: on the same line
                t.wait_for(line + "X")
                self.assertNotIn("[Y/n]", t.screen())
                self.assertNotIn("$ target", t.screen())
                t.keys("BSpace", "Enter")
                t.wait_for(asked)
                if asked.endswith("[Y/n]"):
                    # Unanswered until typed: "n" runs nothing, status 0.
                    t.type("n\r")
                    self.assertEqual(t.wait_shell_status(), 0)
                    self.assertIn(asked + " n\n", t.screen())
                else:
                    t.keys("C-c")
                    self.assertEqual(t.wait_shell_status(), 0)
                self.assertEchoing(t, before)
                # Bracketed paste is off again: the shell gets a plain paste.
                self.paste(t, "echo PASTE$((40+2))\n")
                t.wait_for("\nPASTE42")
                self.assertNotIn("200~", t.screen())

    def test_termination_signal_gives_the_terminal_back(self):
        t = self.shell()
        before = t.tty_settings()
        self.pick(t, "argfile")
        t.wait_for("$ file.txt ->")
        t.type("abc")
        t.wait_for("$ file.txt -> abc")
        os.kill(t.program_pid(), signal.SIGTERM)
        self.assertEqual(t.wait_shell_status(), 128 + signal.SIGTERM)
        self.assertEchoing(t, before)

    def assertScreenModesBack(self, t):
        self.assertEqual(t.display("#{cursor_flag} #{wrap_flag}"), "1 1")
        # Bracketed paste is off: the shell gets a plain paste.
        self.paste(t, "echo PASTE$((40+2))\n")
        t.wait_for("\nPASTE42")
        self.assertNotIn("200~", t.screen())

    def test_a_termination_signal_with_the_menu_open_ends_the_line_first(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGINT):
            with self.subTest(signal=sig.name):
                t = self.shell(height=12)
                before = t.tty_settings()
                self.pick(t, "argfile")
                t.wait_for("$ file.txt ->")
                t.keys("Tab")
                self.wait_row(t, "b.txt")
                t.keys("Tab")  # b.txt highlighted
                t.wait_for("$ file.txt -> b.txt")
                self.assertEqual(self.menu_rows(t), ["b.txt", "a.md", "c", "docs"])
                os.kill(t.program_pid(), sig)
                if sig == signal.SIGINT:
                    # (bash drops the rest of a command list its child's
                    # SIGINT ended, and says nothing)
                    status = t.last_status()
                else:
                    status = t.wait_shell_status()
                self.assertEqual(status, 128 + sig)
                lines = t.lines()
                row = next(i for i, l in enumerate(lines) if l.startswith("$ file.txt ->"))
                # The menu rows are gone, the line stands as ended (no
                # preview), and what the shell says comes below it.
                self.assertEqual(self.menu_rows(t), [])
                self.assertEqual(lines[row], "$ file.txt ->", lines)
                self.assertNotIn("b.txt", "\n".join(lines[row:]))
                self.assertEchoing(t, before)
                self.assertScreenModesBack(t)

    def test_ctrl_l_clears_the_screen_and_keeps_the_line(self):
        t = self.shell()
        self.pick(t, "argfile")
        t.wait_for("$ file.txt ->")
        t.type("docs/")
        self.wait_row(t, "readme.txt")
        t.keys("C-l")
        t.wait_gone("Reads a file.")
        lines = t.lines()
        self.assertEqual(lines[0], "$ file.txt -> docs/")
        self.assertEqual(lines[1].strip(), "readme.txt")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    @unittest.skipIf(fixture.INSTRUMENTED, "the sanitizer runtime needs descriptors of its own")
    def test_too_few_descriptors_says_what_could_not_be_opened(self):
        t = self.shell()
        before = t.tty_settings()
        t.run_in_shell("(ulimit -n 6; exec %s argfile)" % fixture.BINARY)
        t.wait_for(INFO)
        t.type("\r")
        self.assertEqual(t.wait_shell_status(), 1)
        self.assertIn("could not open the argument line's signal descriptors: too many open files",
                      t.lines())
        self.assertEchoing(t, before)

    def test_name_with_an_escape_sequence_is_shown_safely(self):
        open(os.path.join(self.work, "b\x1b[2Jevil.txt"), "w").close()
        t = self.shell()
        self.pick(t, "argfile")
        t.wait_for("$ file.txt ->")
        t.keys("Tab")
        self.wait_row(t, "b\ufffd[2Jevil.txt")
        self.assertIn("Reads a file.", t.screen())  # nothing was cleared
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_resize_redraws_the_line_and_no_list(self):
        t = self.shell(width=80, height=30)
        self.pick(t, "argfile")
        t.wait_for("$ file.txt ->")
        t.type("docs/")
        self.wait_row(t, "readme.txt")
        t.resize(60, 24)
        t.wait_for(lambda s: t.display("#{window_width}") == "60")
        t.type("r")
        t.wait_for("$ file.txt -> docs/r")
        screen = t.screen(history=True)
        self.assertEqual(screen.count("$ file.txt ->"), 1, screen)
        self.assertEqual(screen.count(INFO), 0, screen)  # the list is not drawn again
        self.assertEqual(screen.count(" readme.txt"), 1, screen)
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_narrower_window_keeps_a_wrapped_line_in_place(self):
        t = self.shell(width=40, height=20)
        self.pick(t, "argfile")
        t.wait_for("$ file.txt ->")
        t.type("x" * 50)
        t.wait_for("x" * 10)
        t.resize(25, 20)
        t.wait_for(lambda s: t.display("#{window_width}") == "25")
        t.type("END")
        t.wait_for("END")
        text = "$ file.txt -> " + "x" * 50 + "END"
        screen = t.screen()
        start = screen.index("$ file.txt ->")
        rows = screen[start:].split("\n")
        self.assertEqual("".join(rows[:3]), text, screen)
        self.assertEqual(screen.count("$ file.txt ->"), 1, screen)
        # And wider again.
        t.resize(50, 20)
        t.wait_for(lambda s: t.display("#{pane_width}") == "50")
        t.type("MORE")

        def two_rows(screen):
            rows = screen[screen.index("$ file.txt ->"):].split("\n")
            return len(rows[0]) == 50 and "".join(rows[:2]) == text + "MORE"

        screen = t.wait_for(two_rows)  # the redraw may follow the resize a moment later
        self.assertEqual(screen.count("$ file.txt ->"), 1, screen)
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def narrowed(self, typed, width):
        """Types `typed` on the second argument's line at 80 columns, then
        narrows the window to `width`; the screen once the line is redrawn
        there."""
        t = self.shell(width=80, height=30)
        self.pick(t, "argcopy")
        t.wait_for("$ source ->")
        t.type("first\r")
        t.wait_for("$ target ->")
        t.type(typed)
        t.wait_for("$ target -> " + typed[:20])
        t.resize(width, 30)
        t.wait_for(lambda s: t.display("#{window_width}") == str(width))
        t.type("END")
        screen = t.wait_for("END")
        self.addCleanup(lambda: (t.keys("C-c"), t.wait_shell_status()))
        return screen

    def test_narrower_window_with_the_line_ending_on_a_row_end(self):
        # "$ target -> " and 42 letters: two full rows at 27 columns, the
        # cursor at the end of the second.
        typed = "x" * 42
        screen = self.narrowed(typed, 27)
        self.assertIn("$ source -> first\n$ target -> ", screen)  # the line above stays
        rows = screen[screen.index("$ target ->"):].split("\n")
        self.assertEqual("".join(rows[:3]), "$ target -> " + typed + "END", screen)
        self.assertEqual(screen.count("$ target ->"), 1, screen)

    def test_narrower_window_with_wide_characters(self):
        # A row of 40 wide characters takes 4 rows of 13 at 27 columns,
        # not the 3 its 80 columns would fill. (The terminal keeps the
        # cursor's row, so the rows above the line go into its history.)
        typed = "\u4e2d" * 100
        screen = self.narrowed(typed, 27)
        self.assertEqual(screen.count("$ target ->"), 1, screen)
        start = screen.index("$ target ->")
        self.assertEqual(screen[start:].replace("\n", "").rstrip(), "$ target -> " + typed + "END", screen)

    def wait_drawn(self, t, pid, size):
        """Waits until the program has drawn all it will for the window
        size (width, height): the terminal device has that size (so the
        window-size signal has been sent), the program waits in poll with no
        timeout and holds no window-size signal, and the terminal has read
        all it wrote."""
        def idle(_):
            fd = os.open(t.display("#{pane_tty}"), os.O_RDWR | os.O_NOCTTY)
            try:
                rows, cols = struct.unpack("hh", fcntl.ioctl(fd, termios.TIOCGWINSZ, b"\0" * 8)[:4])
                queued = fcntl.ioctl(fd, termios.TIOCOUTQ, struct.pack("i", 0))
            finally:
                os.close(fd)
            if (cols, rows) != size or struct.unpack("i", queued)[0] != 0:
                return False
            with open("/proc/%d/syscall" % pid) as f:
                call = f.read().split()
            if call[0] != "7" or int(call[3], 16) & 0xFFFFFFFF != 0xFFFFFFFF:  # poll(..., -1)
                return False
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith(("ShdPnd:", "SigPnd:")) and \
                            int(line.split()[1], 16) & (1 << (signal.SIGWINCH - 1)):
                        return False
            return True
        t.wait_for(idle)

    def test_a_storm_of_resizes_down_to_one_cell_leaves_one_line(self):
        if platform.machine() != "x86_64":
            self.skipTest("waits on the x86-64 number of poll(2)")
        sizes = [(40, 10), (1, 1), (2, 1), (1, 2), (10, 3), (1, 1), (80, 30), (5, 5), (1, 1),
                 (30, 2), (40, 4), (1, 1), (3, 7), (1, 1)]
        # (A wide character cannot stand in one column: those windows are
        # two columns wide at least.)
        wide_sizes = [(max(w, 2), h) for w, h in sizes]
        for typed, menu, storm in [("abc", None, sizes), ("docs/", "readme.txt", sizes), ("b", "b.txt", sizes),
                                   ("x" * 70, None, sizes), ("\u4e2d" * 40, None, wide_sizes)]:
            with self.subTest(typed=typed[:5], menu=menu):
                t = self.shell(width=80, height=30)
                before = t.tty_settings()
                self.pick(t, "argfile")
                t.wait_for("$ file.txt ->")
                pid = t.program_pid()
                t.type(typed)
                t.wait_for(lambda s: typed in s.replace("\n", ""))
                if menu:
                    self.wait_row(t, menu)
                # Each size reaches the program, which draws what it will
                # for it before the next.
                for _ in range(2):
                    for w, h in storm + [(80, 30)]:
                        t.resize(w, h)
                        self.wait_drawn(t, pid, (w, h))
                t.type("END")
                full = "$ file.txt -> " + typed + "END"
                first, cols = "", 0  # the line's first row at 80 columns
                for c in full:
                    cols += 2 if c == "\u4e2d" else 1
                    if cols > 80:
                        break
                    first += c
                screen = t.wait_for(lambda s: "".join(s.split("\n")[-2:]).endswith("END"))
                everything = t.screen(history=True)
                self.assertEqual(everything.count("$ file.txt ->"), 1, everything)
                self.assertIn("Reads a file.", everything)
                rows = screen.split("\n")
                at = next(i for i, r in enumerate(rows) if r.startswith("$ file.txt ->"))
                self.assertEqual(rows[at], first, screen)
                self.assertEqual("".join(rows[at:]), full, screen)
                self.assertNotIn("Your console window is too small", everything)
                self.assertEqual(t.display("#{cursor_flag} #{wrap_flag}"), "1 1")
                t.keys("C-c")
                self.assertEqual(t.wait_shell_status(), 0)
                self.assertEchoing(t, before)

    def test_an_argument_name_wider_than_the_window_is_cut(self):
        t = self.shell(width=60, height=10)
        self.pick(t, "arglong")
        # 60 columns less 10 for the text: "$ ", 45 letters, "...".
        label = "$ " + "n" * 45 + "..."
        t.wait_for(label)
        t.type("docs/")
        t.wait_for(label + "docs/")
        self.wait_row(t, "read...")  # cut to the room beside the label
        self.assertNotIn("too small", t.screen())
        self.assertEqual(t.display("#{cursor_flag} #{cursor_y} #{cursor_x}"),
                         "1 %d %d" % (t.lines().index(label + "docs/"), len(label + "docs/")))
        t.resize(30, 10)  # cut again at the new width: 30 less 7
        narrow = "$ " + "n" * 18 + "..."
        t.wait_for(lambda s: any(l == narrow + "docs/" for l in s.split("\n")))
        t.keys("Tab", "Enter")
        t.wait_for("[Y/n]")
        # The ended line keeps the whole name.
        self.assertIn("$ " + "n" * 150 + " -> docs/readme.txt", "".join(t.lines()))
        t.type("n\r")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_too_small_window(self):
        t = self.shell(width=40, height=24)
        self.pick(t, "argfile")
        t.wait_for("$ file.txt ->")
        t.keys("Tab")
        self.wait_row(t, "b.txt")
        t.resize(40, 4)
        t.wait_for("Your console window is too small...")
        t.resize(40, 24)
        t.wait_for("$ file.txt ->")
        t.wait_gone("Your console window is too small...")
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_disabled_list_colour_leaves_the_editor_colours(self):
        t = self.shell()
        t.run_in_shell("VESK_DISABLECOLOR=true %s argfile" % fixture.BINARY)
        t.wait_for(INFO)
        t.type("\r")
        t.wait_for("$ file.txt ->")
        t.type("b")
        self.wait_row(t, "b.txt")
        self.assertEqual(t.style_of(" b.txt "), {"fg": 97, "bg": 46})
        self.assertEqual(t.style_of("b", line="$ file.txt"), {"fg": 36})
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)

    def test_no_colour_rule_reverses_the_highlight(self):
        t = self.shell()
        t.run_in_shell("NO_COLOR=1 %s argfile" % fixture.BINARY)
        t.wait_for(INFO)
        t.type("\r")
        t.wait_for("$ file.txt ->")
        t.keys("Tab", "Tab")
        t.wait_for("$ file.txt -> b.txt")
        # (capture-pane leaves out the blanks at the end of a row)
        row = next(r for r in t.cells() if "".join(c for c, _ in r).strip() == "b.txt")
        self.assertEqual({c: dict(st) for c, st in row if c.strip()}, {c: {"reverse": True} for c in "b.txt"})
        self.assertEqual(t.style_of(" a.md"), {})
        self.assertEqual(t.style_of("b.txt", line="$ file.txt"), {})
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(), 0)


if __name__ == "__main__":
    unittest.main()
