"""The tips index at work: all tips (`vesk -s` with no words, and the list of
all tips) come out byte for byte the same with the index, without it, and
with an index that is stale, bad or cannot be written; one page never
touches it. The clone is a real git repository the test makes."""

import os
import resource
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))

import fixture  # noqa: E402
import gitfixture  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

SCALE = float(os.environ.get("VESK_TEST_TIMEOUT_SCALE", "1"))
INFO = "<ctrl-c> to exit, < / > to search."

# Pages of odd shapes beside the example pages.
ODD_PAGES = {
    "pages/common/crlf.md": "# crlf\r\n\r\n> Line ends.\r\n\r\n- Extract crlf:\r\n\r\n`tar -xf {{a}}`\r\n",
    "pages/common/braces.md": "# braces\n\n- Odd braces:\n\n`{{{x}}} {{{{b}}}} echo }} {{}} a {{x}} b}}`\n",
    "pages/common/evil.md": "# evil\n\n- Move \x1b[5Aup:\n\n`printf '\x1b[31m{{red}}'`\n",
    "pages/common/gruss.md": "# gruss\n\n- Grüße:\n\n`echo {{grüß}} {{a}}{{b}}`\n",
    "pages/common/escaped.md": "# escaped\n\n- Escaped braces:\n\n"
                               "`docker inspect {{[-f|--format]}} '\\{\\{.Id\\}\\}'`\n\n"
                               "- Inside a placeholder:\n\n`cmake -G {{\\{\\{Generator\\}\\}}}`\n",
    "pages/linux/only.md": "# only\n\n- Linux only:\n\n`only {{x}}`\n",
}


def drain(fd, out, done):
    while True:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                data = os.read(fd, 1 << 16)
            except OSError:
                return
            if not data:
                return
            out.extend(data)
        elif done.is_set():
            return


class IndexTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vesk-index-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.home = os.path.join(self.tmp, "home")
        self.repo = fixture.repo_dir(self.home)
        os.makedirs(os.path.dirname(self.repo))
        gitfixture.make_page_repo(self.repo, extra=ODD_PAGES)
        self.cache = os.path.join(self.home, ".cache", "vesk")
        self.index = os.path.join(self.cache, "tips.index")
        # XDG_CACHE_HOME naming a plain file: no index can be read or made.
        self.nowhere = os.path.join(self.tmp, "not-a-folder")
        with open(self.nowhere, "w") as f:
            f.write("x")

    def env(self, **extra):
        return fixture.clean_env(self.home, **extra)

    def static(self, args=("-s",), preexec=None, **extra):
        """Standard output of vesk ARGS into a pipe, standard input a
        terminal: (bytes, status)."""
        master, slave = os.openpty()
        try:
            proc = subprocess.run([fixture.BINARY] + list(args), stdin=slave,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=self.env(**extra), timeout=60 * SCALE, preexec_fn=preexec)
        finally:
            os.close(slave)
            os.close(master)
        self.assertEqual(proc.stderr, b"")
        return proc.stdout, proc.returncode

    def frame(self, **extra):
        """The bytes `vesk -s` writes to its terminal, as it wrote them."""
        master, slave = os.openpty()
        attrs = termios.tcgetattr(slave)
        attrs[1] &= ~termios.OPOST
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        out = bytearray()
        done = threading.Event()
        reader = threading.Thread(target=drain, args=(master, out, done))
        reader.start()
        try:
            proc = subprocess.run([fixture.BINARY, "-s"], stdin=slave, stdout=slave,
                                  stderr=subprocess.PIPE, env=self.env(**extra),
                                  timeout=60 * SCALE)
        finally:
            done.set()
            reader.join()
            os.close(slave)
            os.close(master)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return bytes(out)

    def reference(self, **extra):
        out, status = self.static(XDG_CACHE_HOME=self.nowhere, **extra)
        self.assertEqual(status, 0)
        return out

    def identity(self):
        st = os.stat(self.index, follow_symlinks=False)
        return (st.st_ino, st.st_mtime_ns, st.st_size)

    def assertIndexIsTaken(self, want):
        """The next run takes the index as it is (no rebuild) and prints
        want."""
        self.assertTrue(stat.S_ISREG(os.lstat(self.index).st_mode))
        before = self.identity()
        self.assertEqual(self.static(), (want, 0))
        self.assertEqual(self.identity(), before)

    def test_static_output_is_the_same_without_cold_and_warm(self):
        want = self.reference()
        self.assertIn(b"Odd braces", want)
        self.assertIn(b"Linux only", want)
        self.assertIn(b"docker inspect [-f|--format] '{{.Id}}'", want)
        self.assertFalse(os.path.exists(self.cache))
        self.assertEqual(self.static(), (want, 0))  # cold: reads the pages, then writes
        self.assertTrue(os.path.isfile(self.index))
        self.assertIndexIsTaken(want)  # warm

        frame = self.frame(XDG_CACHE_HOME=self.nowhere)
        self.assertIn(b"\x1b[", frame)
        self.assertEqual(self.frame(), frame)
        os.unlink(self.index)
        self.assertEqual(self.frame(), frame)
        self.assertEqual(self.frame(), frame)

    def test_the_index_stands_for_the_pages_while_its_key_holds(self):
        page = os.path.join(self.repo, "pages", "common", "tar.md")
        want = self.reference()
        self.static()
        # The same size and time, and git not told: the key still holds.
        st = os.stat(page)
        with open(page, "rb") as f:
            text = f.read()
        edited = text.replace(b"Extract an archive", b"Unpack an archive!")
        self.assertEqual(len(edited), len(text))
        with open(page, "wb") as f:
            f.write(edited)
        os.utime(page, ns=(st.st_atime_ns, st.st_mtime_ns))
        self.assertIndexIsTaken(want)
        # Once git's index has seen the edit, the pages are read again.
        gitfixture.git("add", "-A", cwd=self.repo)
        now = self.reference()
        self.assertIn(b"Unpack an archive!", now)
        self.assertEqual(self.static(), (now, 0))
        self.assertIndexIsTaken(now)

    def test_a_new_commit_makes_the_index_stale(self):
        self.static()
        before = self.identity()
        gitfixture.add_page(self.repo, "newpage", "A page of the new commit.")
        want = self.reference()
        self.assertIn(b"newpage", want)
        self.assertEqual(self.static(), (want, 0))
        self.assertNotEqual(self.identity(), before)
        self.assertIndexIsTaken(want)

    def test_a_new_own_page_makes_the_index_stale(self):
        own = os.path.join(self.home, ".config", "vesk", "pages", "common")
        os.makedirs(own)
        self.static()
        before = self.identity()
        with open(os.path.join(own, "mine.md"), "w") as f:
            f.write("# mine\n\n- My own tip:\n\n`mine {{x}}`\n")
        want = self.reference()
        self.assertIn(b"My own tip", want)
        self.assertEqual(self.static(), (want, 0))
        self.assertNotEqual(self.identity(), before)
        self.assertIndexIsTaken(want)
        # An own page edited in place, the same size, a new time.
        with open(os.path.join(own, "mine.md"), "w") as f:
            f.write("# mine\n\n- My own pit:\n\n`mine {{x}}`\n")
        os.utime(os.path.join(own, "mine.md"), (1, 1))
        want = self.reference()
        self.assertIn(b"My own pit", want)
        self.assertEqual(self.static(), (want, 0))
        self.assertIndexIsTaken(want)

    def test_another_language_gets_its_own_tips(self):
        gitfixture.write(os.path.join(self.repo, "pages.de", "common", "tar.md"),
                         "# tar\n\n> Archivieren.\n\n- Ein Archiv entpacken:\n\n`tar -xf {{archiv}}`\n")
        gitfixture.commit_all(self.repo, "de")
        english = self.reference()
        self.assertEqual(self.static(), (english, 0))
        german = self.reference(LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8")
        self.assertIn(b"Ein Archiv entpacken", german)
        self.assertNotEqual(german, english)
        self.assertEqual(self.static(LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8"), (german, 0))
        self.assertEqual(self.static(), (english, 0))

    def test_a_bad_index_is_ignored_and_rebuilt(self):
        want = self.reference()
        self.static()
        with open(self.index, "rb") as f:
            good = f.read()

        def put(data):
            with open(self.index, "wb") as f:
                f.write(data)

        cases = {
            "empty": lambda: put(b""),
            "truncated": lambda: put(good[:len(good) // 2]),
            "header only": lambda: put(good[:64]),
            "a flipped byte": lambda: put(good[:5000] + bytes([good[5000] ^ 1]) + good[5001:]),
            "offsets past the end": lambda: put(good[:40] + b"\xff\xff\xff\x7f" + good[44:]),
            "huge sizes": lambda: put(good[:44] + b"\xff\xff\xff\xff" + good[48:]),
            "foreign": lambda: put(b"#!/bin/sh\necho not an index\n" * 100),
            "a FIFO": lambda: os.mkfifo(self.index),
            "a link to /dev/zero": lambda: os.symlink("/dev/zero", self.index),
            "huge and sparse": lambda: (put(good), os.truncate(self.index, 3 << 30)),
        }
        for name, make in cases.items():
            with self.subTest(name):
                os.unlink(self.index)
                make()
                self.assertEqual(self.static(), (want, 0))
                self.assertIndexIsTaken(want)

        # A folder in its place cannot be replaced: vesk goes on without.
        os.unlink(self.index)
        os.mkdir(self.index)
        self.assertEqual(self.static(), (want, 0))
        self.assertEqual(os.listdir(self.index), [])
        self.assertEqual(os.listdir(self.cache), ["tips.index"])

    def test_an_index_someone_else_could_write_is_not_taken(self):
        want = self.reference()
        cases = {
            "writable by all": lambda: os.chmod(self.index, 0o666),
            "writable by the group": lambda: os.chmod(self.index, 0o620),
        }
        if os.geteuid() == 0:
            cases["of another user"] = lambda: os.chown(self.index, 65534, -1)
        for name, make in cases.items():
            with self.subTest(name):
                if os.path.exists(self.index):
                    os.unlink(self.index)
                self.static()
                make()
                before = self.identity()
                # Not taken: the pages are read and a new index of the
                # user's own replaces it.
                self.assertEqual(self.static(), (want, 0))
                self.assertNotEqual(self.identity(), before)
                self.assertEqual(stat.S_IMODE(os.stat(self.index).st_mode), 0o600)
                self.assertEqual(os.stat(self.index).st_uid, os.geteuid())
                self.assertIndexIsTaken(want)

    def edit_unseen(self):
        """Edits the tar page in place with its size and time kept and git
        not told: the key still holds, so only a run that reads the pages
        sees the edit. Returns the output of such a run."""
        page = os.path.join(self.repo, "pages", "common", "tar.md")
        st = os.stat(page)
        with open(page, "rb") as f:
            text = f.read()
        with open(page, "wb") as f:
            f.write(text.replace(b"Extract an archive", b"Unpack an archive!"))
        os.utime(page, ns=(st.st_atime_ns, st.st_mtime_ns))
        want = self.reference()
        self.assertIn(b"Unpack an archive!", want)
        return want

    def test_a_cache_folder_someone_else_could_write_is_neither_read_nor_written(self):
        self.static()
        want = self.edit_unseen()
        cases = [("writable by all", 0o777, -1), ("writable by the group", 0o770, -1)]
        if os.geteuid() == 0:
            cases.append(("of another user", 0o755, 65534))
        for name, mode, owner in cases:
            with self.subTest(name):
                os.chmod(self.cache, mode)
                os.chown(self.cache, owner, -1)
                before = self.identity()
                self.assertEqual(self.static(), (want, 0))
                self.assertEqual(self.identity(), before)
                self.assertEqual(os.listdir(self.cache), ["tips.index"])
                os.chmod(self.cache, 0o700)
                os.chown(self.cache, os.geteuid(), -1)
        # The folder the user's alone again: the index, made before the
        # edit, is taken.
        self.assertNotEqual(self.static()[0], want)

    def test_an_index_changed_while_the_list_shows_it(self):
        without = self.list_screens(self.env(XDG_CACHE_HOME=self.nowhere))
        self.static()
        with open(self.index, "rb") as f:
            good = f.read()

        def over(data):
            # In place, as cp writes over a file: the same inode.
            with open(self.index, "r+b") as f:
                f.truncate(0)
                f.write(data)

        cases = {
            "cut short": lambda: os.truncate(self.index, 100),
            "cut to nothing": lambda: os.truncate(self.index, 0),
            "written over with other bytes": lambda: over(bytes(b ^ 0x55 for b in good)),
            "written over with its records shifted": lambda: over(good[:200] + good[264:] + good[200:264]),
        }
        for name, change in cases.items():
            with self.subTest(name):
                over(good)
                self.assertEqual(self.list_screens(self.env(), meddle=change), without)

    def test_a_cache_folder_that_cannot_be_written(self):
        want = self.reference()
        places = [self.nowhere, "/proc/self/fdinfo"]
        if os.geteuid() != 0:
            locked = os.path.join(self.tmp, "locked")
            os.mkdir(locked, 0o500)
            places.append(locked)
        for place in places:
            with self.subTest(place):
                self.assertEqual(self.static(XDG_CACHE_HOME=place), (want, 0))
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "locked", "vesk")))

    def test_a_full_cache_folder_leaves_no_partial_file(self):
        want = self.reference()
        # SIGXFSZ ignored, and as a shell leaves it (its default action ends
        # the process): neither ends the run.
        for action in (signal.SIG_IGN, signal.SIG_DFL):
            with self.subTest(action=action):
                def small_files():
                    # A file size limit makes the writes fail part way, as
                    # a full disk does.
                    signal.signal(signal.SIGXFSZ, action)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

                if os.path.exists(self.index):
                    os.unlink(self.index)
                self.assertEqual(self.static(preexec=small_files), (want, 0))
                self.assertEqual(os.listdir(self.cache), [])
                self.assertEqual(self.static(), (want, 0))
                self.assertIndexIsTaken(want)

    def test_leftovers_of_earlier_writes_are_removed(self):
        want = self.reference()
        os.makedirs(self.cache, 0o700)
        for name in ("tips.index.Ab12Cd", "tips.index.xyzXYZ"):
            path = os.path.join(self.cache, name)
            with open(path, "wb") as f:
                f.write(b"vesktips" + b"\0" * 100)
            os.utime(path, (1000, 1000))
        self.assertEqual(self.static(), (want, 0))
        self.assertEqual(os.listdir(self.cache), ["tips.index"])

    def test_a_reader_that_leaves_early_still_gets_the_index_written(self):
        want = self.reference()
        master, slave = os.openpty()
        try:
            proc = subprocess.run(
                ["bash", "-c", '"$0" -s | head -c 10 >/dev/null; exit "${PIPESTATUS[0]}"',
                 fixture.BINARY], stdin=slave, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE, env=self.env(), timeout=60 * SCALE)
        finally:
            os.close(slave)
            os.close(master)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        self.assertIndexIsTaken(want)

    def test_two_processes_building_at_once(self):
        want = self.reference()
        for _ in range(3):
            if os.path.exists(self.index):
                os.unlink(self.index)
            results = [None] * 4

            def run(i):
                results[i] = self.static()

            threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            for r in results:
                self.assertEqual(r, (want, 0))
            self.assertEqual(os.listdir(self.cache), ["tips.index"])
            self.assertIndexIsTaken(want)

    def test_one_page_never_touches_the_index(self):
        tar, status = self.static(("-s", "tar"))
        self.assertEqual(status, 0)
        self.assertIn(b"tar -xf archive", tar)
        self.assertFalse(os.path.exists(os.path.join(self.home, ".cache")))
        self.static()
        before = self.identity()
        with open(self.index, "r+b") as f:
            f.write(b"broken")
        self.assertEqual(self.static(("-s", "tar")), (tar, 0))
        with open(self.index, "rb") as f:
            self.assertEqual(f.read(6), b"broken")
        self.assertEqual(self.identity()[0], before[0])

    def list_screens(self, env, meddle=None):
        """The list of all tips at a real terminal: its first frame, and the
        frame after a search, with colours. meddle() runs once the first
        frame is there."""
        with Tmux([fixture.BINARY], env=env, width=100, height=30) as t:
            t.wait_for(INFO, timeout=20 * SCALE)
            first = t.screen_colors()
            if meddle:
                meddle()
            t.type("/extract")
            # The frame of the last key: the whole word on the search line.
            found_text = t.wait_for(lambda s: "extract\u2588" in s and "> Extract" in s,
                                    timeout=20 * SCALE)
            found = t.screen_colors()
            t.keys("Down")
            t.wait_for(lambda s: s != found_text, timeout=20 * SCALE)
            moved = t.screen_colors()
            t.keys("C-c")
            self.assertEqual(t.wait_exit(timeout=20 * SCALE).status, 0)
            return first, found, moved

    def test_list_frames_are_the_same_with_and_without_the_index(self):
        without = self.list_screens(self.env(XDG_CACHE_HOME=self.nowhere))
        self.assertIn("Extract crlf", without[1])
        cold = self.list_screens(self.env())
        self.assertTrue(os.path.isfile(self.index))
        before = self.identity()
        warm = self.list_screens(self.env())
        self.assertEqual(self.identity(), before)
        self.assertEqual(cold, without)
        self.assertEqual(warm, without)

    def test_a_tip_picked_from_the_index_is_filled_and_run(self):
        self.static()
        with Tmux.shell(env=self.env(), width=100, height=30, cwd=self.tmp) as t:
            t.run_in_shell([fixture.BINARY])
            t.wait_for(INFO, timeout=20 * SCALE)
            t.type("/linux only")
            t.wait_for("> Linux only", timeout=20 * SCALE)
            t.keys("Enter")
            t.wait_for("$ x ->", timeout=20 * SCALE)
            t.type("value\r")
            t.wait_for("? only value [Y/n]", timeout=20 * SCALE)
            t.type("n\r")
            self.assertEqual(t.wait_shell_status(timeout=20 * SCALE), 0)


if __name__ == "__main__":
    unittest.main()
