"""Static mode at a real terminal: `vesk -s PAGE` prints the description and
every tip once, with the arguments in cyan, and gives the terminal back as it
was on every way out."""

import os
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))

import fixture  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402



def big_page(tips):
    lines = ["# big", ""]
    for i in range(tips):
        lines += ["- Tip number %d with a longer description to fill the pipe:" % i, "",
                  "`big --option {{value%d}} --other {{file%d}}`" % (i, i), ""]
    return "\n".join(lines)


# `vesk -s tar` when standard output is no terminal.
TAR_TEXT = (b"Archiving utility.\n"
            b"Often combined with a compression method, such as gzip or bzip2.\n"
            b"  Create an archive from files\n"
            b"  tar -cf target.tar file1 file2\n"
            b"  Create a gzipped archive from a directory\n"
            b"  tar -czf target.tar.gz directory\n"
            b"  Extract an archive into the current directory\n"
            b"  tar -xf archive\n"
            b"  Extract a gzipped archive into a target directory\n"
            b"  tar -xzf source.tar.gz -C directory\n"
            b"  List the contents of an archive verbosely\n"
            b"  tar -tvf source.tar\n"
            b"  Extract files matching a pattern from an archive\n"
            b"  tar -xf source.tar --wildcards \"*.html\"\n")


class StaticModeTest(unittest.TestCase):
    def setUp(self):
        self.home_ctx = fixture.TempHome(extra={
            "common/evil.md": "# evil\n\n> Clears \x1b[2J the \x1b]0;pwned\x07 screen.\n\n"
                              "- Move \x1b[5Aup:\n\n`printf '\x1b[31m{{red}}'`\n",
            "common/big.md": big_page(3000),
            "common/wide.md": "# wide\n\n> Wide.\n\n- First:\n\n`wide %s {{end}}`\n\n"
                              "- Second:\n\n`next`\n" % ("x" * 150),
        })
        self.home = self.home_ctx.__enter__()
        self.addCleanup(self.home_ctx.__exit__, None, None, None)
        self.env = fixture.clean_env(self.home)

    def shell(self):
        # No core files from SIGQUIT: the tmux server and its shell inherit
        # this limit.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        t = Tmux.shell(env=self.env, width=100, height=40, cwd=self.home)
        self.addCleanup(t.close)
        return t

    def assertTerminalGivenBack(self, t, before):
        fixture.assert_terminal_given_back(self, t, before)

    def test_tips_with_arguments_in_cyan_then_the_terminal_is_given_back(self):
        t = self.shell()
        before = t.tty_settings()
        t.run_in_shell([fixture.BINARY, "-s", "tar"])
        self.assertEqual(t.wait_shell_status(), 0)
        lines = t.lines()
        start = lines.index("Archiving utility.")
        self.assertEqual(lines[start:start + 6], [
            "Archiving utility.",
            "Often combined with a compression method, such as gzip or bzip2.",
            "  Create an archive from files",
            "  tar -cf target.tar file1 file2",
            "  Create a gzipped archive from a directory",
            "  tar -czf target.tar.gz directory",
        ])
        self.assertIn("  tar -xf source.tar --wildcards \"*.html\"", lines)
        cases = [
            # (text, line it stands in, expected style)
            ("archive", "  tar -xf archive", {"fg": 36}),
            ("tar -xf ", "  tar -xf archive", {}),
            ("source.tar", "--wildcards", {"fg": 36}),
            ("*.html", "--wildcards", {"fg": 36}),
            (" --wildcards \"", "--wildcards", {}),
            ("  ", "  tar -xf archive", {"fg": 37}),
            ("Extract an archive into the current directory", "Extract an archive", {"fg": 94}),
            ("Archiving utility.", "Archiving", {}),
        ]
        for text, line, style in cases:
            with self.subTest(text=text, line=line):
                self.assertEqual(t.style_of(text, line=line), style)
        self.assertTerminalGivenBack(t, before)

    def test_a_line_wider_than_the_terminal_is_cut_not_wrapped(self):
        t = self.shell()
        t.run_in_shell([fixture.BINARY, "-s", "wide"])
        self.assertEqual(t.wait_shell_status(), 0)
        lines = t.lines()
        start = lines.index("Wide.")
        # Without auto-wrap every character past the margin lands in the
        # last column: the last one, "d" of "end", stays there.
        self.assertEqual(lines[start + 1:start + 5], [
            "  First",
            ("  wide " + "x" * 150)[:99] + "d",
            "  Second",
            "  next",
        ])
        # Wrapping is on again for what follows.
        t.type("echo-" + "y" * 120)
        t.wait_for(lambda s: "y" * (2 + 5 + 120 - 100) in s.split("\n"))
        t.keys("C-u")

    def test_no_colour_rule_keeps_the_screen_sequences(self):
        # (prefix of the command line, style the argument must have)
        cases = [
            ("TERM=dumb ", {}),
            ("NO_COLOR=1 ", {}),
            ("NO_COLOR= ", {"fg": 36}),
        ]
        for prefix, style in cases:
            with self.subTest(prefix=prefix):
                t = self.shell()
                t.run_in_shell(prefix + fixture.BINARY + " -s tar")
                self.assertEqual(t.wait_shell_status(), 0)
                self.assertIn("  tar -xf archive", t.lines())
                self.assertEqual(t.style_of("archive", line="tar -xf archive"), style)
                self.assertEqual(t.style_of("Extract an archive into", line="Extract"),
                                 {"fg": 94} if style else {})
                self.assertTrue(t.cursor_visible())
                t.close()

    def test_no_colour_rule_at_a_terminal_drops_only_the_colour_groups(self):
        # The bytes the terminal received (its output processing turns each
        # line feed into carriage return and line feed).
        for prefix in ("TERM=dumb ", "NO_COLOR=1 "):
            with self.subTest(prefix=prefix):
                t = self.shell()
                raw = os.path.join(self.home, "raw.out")
                if os.path.exists(raw):
                    os.remove(raw)
                t.record_output(raw)
                t.run_in_shell(prefix + fixture.BINARY + " -s tar")
                self.assertEqual(t.wait_shell_status(), 0)
                data = wait_for_file(raw, b"__status=0__")
                t.close()
                start = data.index(b"Archiving utility.")
                self.assertIn(b"bzip2.\r\n\x1b[?25l\x1b[?7l\x1b[2K\r  Create an archive from files"
                              b"\r\n\x1b[?7h", data)
                self.assertIn(b"\x1b[?7l\x1b[2K\r  tar -xf source.tar --wildcards \"*.html\"\r\n"
                              b"\x1b[?7h\x1b[2K\r\x1b[?25h", data)
                self.assertIsNone(re.search(rb"\x1b\[[0-9;]*m", data[start:]))

    def test_output_into_a_file_is_the_plain_text(self):
        # No screen to control: no cursor, wrap or line-clear sequences and
        # no carriage returns, each line's text and its line feed.
        t = self.shell()
        out = os.path.join(self.home, "tar.txt")
        t.run_in_shell("%s -s tar > %s" % (fixture.BINARY, out))
        self.assertEqual(t.wait_shell_status(), 0)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), TAR_TEXT)
        self.assertTrue(t.cursor_visible())

    def test_piped_output_leaves_the_cursor_visible_and_wrap_on(self):
        # The filter passes only what it keeps; with plain text there is
        # nothing to switch off. (filter, lines it shows)
        cases = [
            ("head -n 5", TAR_TEXT.decode().splitlines()[:5]),
            ("grep archive", [l for l in TAR_TEXT.decode().splitlines() if "archive" in l]),
        ]
        for filt, shown in cases:
            with self.subTest(filter=filt):
                t = self.shell()
                before = t.tty_settings()
                t.run_in_shell("%s -s tar | %s" % (fixture.BINARY, filt),
                               status="${PIPESTATUS[0]}")
                self.assertIn(t.wait_shell_status(), (0, 1))
                lines = t.lines()
                start = lines.index(shown[0])
                self.assertEqual(lines[start:start + len(shown)], shown)
                self.assertEqual(t.display("#{cursor_flag} #{wrap_flag}"), "1 1")
                self.assertTerminalGivenBack(t, before)
                # Wrapping is on: a long typed line takes a second row.
                t.type("echo-" + "w" * 120)
                t.wait_for(lambda s: "w" * (2 + 5 + 120 - 100) in s.split("\n"))
                t.keys("C-u")
                t.close()

    @unittest.skipIf(shutil.which("less") is None, "less is not installed")
    def test_a_pager_on_the_pipe_keeps_its_own_terminal_settings(self):
        # The pager switches the terminal while vesk still writes into the
        # pipe; vesk must neither switch it under the pager (the pager would
        # restore that mode when it quits) nor restore it (the pager would
        # run on in line mode, its keys unread until Enter).
        t = self.shell()
        before = t.tty_settings()
        # The pager starts late, so that it meets vesk already writing.
        t.run_in_shell("%s -s big | (sleep 0.5; less)" % fixture.BINARY, status="${PIPESTATUS[0]}")
        t.wait_for("Tip number 0 with")
        t.keys("G")  # to the end: vesk has written everything and ended
        t.wait_for("big --option value2999")
        t.keys("q")
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertTerminalGivenBack(t, before)

    def test_without_a_terminal_the_page_is_written_as_into_a_file(self):
        # cron, a CI job, ssh without a terminal: no terminal mode is needed.
        with open(os.path.join(self.home, "input.txt"), "wb+") as f:
            for stdin in (subprocess.DEVNULL, f):
                r = fixture.run_vesk(["-s", "tar"], self.home, stdin=stdin)
                self.assertEqual((r.returncode, r.stderr, r.stdout), (0, b"", TAR_TEXT))

    def test_at_a_terminal_without_a_terminal_input_or_session(self):
        # (how vesk is started, what it leaves on the screen or in the file)
        out = os.path.join(self.home, "tar.txt")
        cases = [
            ("%s -s tar < /dev/null" % fixture.BINARY, None),
            ("setsid -w %s -s tar > %s < /dev/null" % (fixture.BINARY, out), out),
            ("setsid -w %s -s tar" % fixture.BINARY, None),
        ]
        for command, into in cases:
            with self.subTest(command=command):
                t = self.shell()
                before = t.tty_settings()
                t.run_in_shell(command)
                self.assertEqual(t.wait_shell_status(), 0)
                if into:
                    with open(into, "rb") as f:
                        self.assertEqual(f.read(), TAR_TEXT)
                else:
                    lines = t.lines()
                    start = lines.index("Archiving utility.")
                    self.assertEqual(lines[start:start + 14], TAR_TEXT.decode().splitlines())
                    self.assertEqual(t.style_of("archive", line="tar -xf"), {"fg": 36})
                self.assertNotIn("inappropriate ioctl", t.screen())
                self.assertEqual(t.display("#{cursor_flag} #{wrap_flag}"), "1 1")
                self.assertTerminalGivenBack(t, before)
                t.close()

    def test_control_characters_of_a_page_are_shown_as_replacement_characters(self):
        t = self.shell()
        t.run_in_shell([fixture.BINARY, "-s", "evil"])
        self.assertEqual(t.wait_shell_status(), 0)
        lines = t.lines()
        # Nothing cleared the screen or moved the cursor: the command line
        # is still on top and the lines follow it in order.
        self.assertTrue(lines[0].startswith("$ "), lines)
        start = next(i for i, l in enumerate(lines) if l.startswith("Clears"))
        self.assertTrue(all(l.strip() for l in lines[:start]), lines)
        self.assertEqual(lines[start:start + 3], [
            "Clears \ufffd[2J the \ufffd]0;pwned\ufffd screen.",
            "  Move \ufffd[5Aup",
            "  printf '\ufffd[31mred'",
        ])
        self.assertEqual(t.style_of("red", line="printf"), {"fg": 36})
        self.assertNotEqual(t.display("#{pane_title}"), "pwned")

    def test_a_closed_pipe_on_standard_output_does_not_leave_the_terminal_switched(self):
        t = self.shell()
        before = t.tty_settings()
        t.run_in_shell("%s -s tar | head -1" % fixture.BINARY, status="${PIPESTATUS[0]}")
        # Whether the pipe was still open or not: a normal end, never a
        # death by SIGPIPE (141) or a write error.
        self.assertEqual(t.wait_shell_status(), 0)
        self.assertIn("Archiving utility.", t.lines())
        self.assertNotIn("Often combined", t.screen())
        self.assertTerminalGivenBack(t, before)

    def test_a_reader_that_leaves_early_is_a_normal_end(self):
        # The output is far larger than the pipe and head's read, so head
        # has always gone while vesk still writes it: a closed pipe every
        # time, for a page and for all tips.
        for args in ("-s big", "-s"):
            with self.subTest(args=args):
                t = self.shell()
                before = t.tty_settings()
                err = os.path.join(self.home, "err.txt")
                t.run_in_shell("%s %s 2>%s | head -1 >/dev/null" % (fixture.BINARY, args, err),
                               status="${PIPESTATUS[0]}")
                self.assertEqual(t.wait_shell_status(), 0)
                with open(err, "rb") as f:
                    self.assertEqual(f.read(), b"")
                self.assertTerminalGivenBack(t, before)
                t.close()

    def test_a_reader_gone_before_the_first_byte_is_a_normal_end(self):
        # vesk -s tar | true: the description's write already meets the
        # closed pipe.
        for args in (["-s", "tar"], ["-s"]):
            with self.subTest(args=args):
                r = fixture.run_into_closed_pipe(args, self.home)
                self.assertEqual((r.returncode, r.stderr), (0, b""))

    def test_termination_signals_while_switched_restore_the_terminal(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                self.check_signal_while_switched(sig)

    def check_signal_while_switched(self, sig):
        t = self.shell()
        before = t.tty_settings()
        fifo_dir = tempfile.mkdtemp(dir=self.home)
        fifo = os.path.join(fifo_dir, "out")
        os.mkfifo(fifo)
        # The test holds the only reader and reads nothing until the signal
        # is sent: the page is far larger than the pipe, so vesk stays
        # blocked in its write (into a FIFO the terminal is not switched).
        rd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, rd)
        t.type("%s -s big > %s" % (fixture.BINARY, fifo))
        t.keys("Enter")
        pid = t.program_pid()
        # Text in the FIFO: vesk itself is writing.
        select.select([rd], [], [], 10 * float(os.environ.get("VESK_TEST_TIMEOUT_SCALE", "1")))
        wait_until_blocked_writing(pid)
        os.kill(pid, sig)
        received = read_all(rd)
        self.assertEqual(t.last_status(), 128 + sig)
        # Plain text into the FIFO (no terminal), cut off by the signal.
        self.assertTrue(received.startswith(b"  Tip number 0 with"), received[:40])
        # No escape sequence at all: neither the frame's nor the restore's.
        self.assertNotIn(b"\x1b", received)
        self.assertNotIn(b"Tip number 2999", received)
        self.assertTerminalGivenBack(t, before)
        t.close()


def wait_until_blocked_writing(pid):
    """Waits until the process sleeps (in its frame write: the frame is far
    larger than the pipe)."""
    import time
    deadline = time.monotonic() + 10 * float(os.environ.get("VESK_TEST_TIMEOUT_SCALE", "1"))
    state = "?"
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return
        if state == "S":
            return
        time.sleep(0.02)
    raise AssertionError("process %d never blocked in a write (state %s)" % (pid, state))


def wait_for_file(path, text):
    """The file's content once it holds text."""
    import time
    deadline = time.monotonic() + 10 * float(os.environ.get("VESK_TEST_TIMEOUT_SCALE", "1"))
    data = b""
    while time.monotonic() < deadline:
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            pass
        if text in data:
            return data
        time.sleep(0.02)
    raise AssertionError("%r never reached %s; it holds %r" % (text, path, data[-200:]))


def read_all(fd):
    out = bytearray()
    while True:
        select.select([fd], [], [], 10)
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            continue
        if not chunk:
            return bytes(out)
        out += chunk


if __name__ == "__main__":
    unittest.main()
