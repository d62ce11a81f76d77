"""The tmux driver itself: SGR replay, exit statuses, and that no server
outlives its test, even a test process that is killed."""

import os
import signal
import subprocess
import sys
import textwrap
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))

from tmuxdriver import Tmux, apply_sgr, parse_sgr_line, timeout_scale  # noqa: E402


class SgrReplayTest(unittest.TestCase):
    def test_states(self):
        cases = [
            # (SGR parameter strings applied in order, resulting state)
            (["36"], {"fg": 36}),
            (["1;36", "39"], {"bold": True}),
            (["1", "22"], {}),
            (["38;5;6"], {"fg": 36}),
            (["38;5;12"], {"fg": 94}),
            (["38;5;200"], {"fg": ("256", 200)}),
            (["38:2::1:2:3"], {"fg": ("rgb", 1, 2, 3)}),
            (["48;2;1;2;3;4"], {"bg": ("rgb", 1, 2, 3), "underline": True}),
            (["4;31", "0"], {}),
            (["4;31", ""], {}),
            (["94", "7", "27"], {"fg": 94}),
        ]
        for params, state in cases:
            with self.subTest(params=params):
                s = {}
                for p in params:
                    apply_sgr(s, p)
                self.assertEqual(s, state)

    def test_line(self):
        row = parse_sgr_line("a\x1b[36mb\x1b[39m\x1b[?25hc")
        self.assertEqual([c for c, _ in row], ["a", "b", "c"])
        self.assertEqual([dict(s) for _, s in row], [{}, {"fg": 36}, {}])


class DriverTest(unittest.TestCase):
    def test_exit_status_and_signal_of_a_direct_program(self):
        cases = [
            (["sh", "-c", "echo out; exit 7"], (7, None)),
            (["sh", "-c", "echo out; kill -TERM $$"], (None, signal.SIGTERM)),
        ]
        for argv, expected in cases:
            with self.subTest(argv=argv), Tmux(argv) as t:
                st = t.wait_exit()
                self.assertEqual((st.status, st.signal), expected)
                # Output of a program that ended at once is kept.
                t.wait_for("out")

    def test_close_removes_the_server_and_its_socket(self):
        t = Tmux(["sleep", "60"])
        sock = t.socket
        self.assertTrue(os.path.exists(sock))
        t.close()
        self.assertFalse(os.path.exists(sock))
        self.assertFalse(os.path.exists(t.dir))

    def test_a_killed_test_process_leaves_no_server(self):
        here = os.path.dirname(os.path.abspath(__file__))
        child = subprocess.Popen([sys.executable, "-c", textwrap.dedent("""
            import sys, time
            sys.path.insert(0, %r)
            from tmuxdriver import Tmux
            t = Tmux(["sleep", "600"])
            print(t.display("#{pid}"), t.dir, flush=True)
            time.sleep(600)
            """ % here)], stdout=subprocess.PIPE, text=True)
        server, tmpdir = child.stdout.readline().split()
        server = int(server)
        os.kill(server, 0)  # running
        child.kill()
        child.wait()
        deadline = time.monotonic() + 10 * timeout_scale()
        while time.monotonic() < deadline:
            try:
                os.kill(server, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)
        else:
            os.kill(server, signal.SIGKILL)
            self.fail("tmux server %d outlived its killed test process" % server)
        while os.path.exists(tmpdir) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(os.path.exists(tmpdir))


if __name__ == "__main__":
    unittest.main()
