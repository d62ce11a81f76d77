"""A program on a pseudo-terminal of its own, its output read as a terminal
would, cursor queries answered: for the whole-process benchmarks."""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time

CURSOR_QUERY = b"\x1b[6n"
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


class Terminal:
    """A program on a pseudo-terminal of 80 x 24. With stdout (a descriptor),
    its standard output goes there instead of the terminal. Each cursor
    query is answered with `cursor`."""

    def __init__(self, argv, env, stdout=None, cursor=b"\x1b[24;8R"):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                if stdout is not None:
                    os.dup2(stdout, 1)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.cursor = cursor
        self.out = b""
        self.answered = 0  # cursor queries answered so far

    def write(self, data):
        os.write(self.fd, data)

    def pump(self):
        """Reads what the program wrote (one read) and answers its cursor
        queries; False once the terminal has no writer left."""
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        self.out += chunk
        while self.out.count(CURSOR_QUERY) > self.answered:
            self.answered += 1
            self.write(self.cursor)
        return bool(chunk)

    def wait_for(self, text, since=0, timeout=30):
        """Reads until text appears in the output after offset `since`;
        returns the time it did."""
        deadline = time.monotonic() + timeout
        while True:
            # Cells are drawn one colour group each: the text is looked for
            # without the escape sequences.
            if text in ESCAPES.sub(b"", self.out[since:]):
                return time.perf_counter()
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("timed out waiting for %r; output ends %r" % (text, self.out[-400:]))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready and not self.pump():
                raise RuntimeError("the program ended; output ends %r" % self.out[-400:])

    def close(self):
        """Ends the child this terminal started, and only that one."""
        try:
            os.close(self.fd)
        except OSError:
            pass
        if self.pid > 0:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
            self.pid = 0
