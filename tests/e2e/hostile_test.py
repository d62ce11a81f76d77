"""Hostile repositories and bad input: names with escape sequences, pages
that are links to devices or out of the clone, FIFOs, oversized files,
closed and full standard streams, NUL bytes in argument files, and the
messages for paths that do not exist or cannot be made. The repositories are
made with git in the test and cloned over file://, a plain path or HTTP on
127.0.0.1."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture  # noqa: E402
import gitfixture as gf  # noqa: E402
from repo_test import RepoCase, SCALE, err, out  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

# An OSC title change and a screen clear: what must never reach the terminal.
TITLE = "\x1b]0;pwned\x07"
CLEAR = "\x1b[2J"
SHOWN_TITLE = "\ufffd]0;pwned\ufffd"
SHOWN_CLEAR = "\ufffd[2J"


def git_in(repo, *args, stdin=None):
    proc = subprocess.run(["git"] + list(args), cwd=repo, env=gf.git_env(), input=stdin,
                          capture_output=True, check=True)
    return proc.stdout.decode().strip()


def commit_tree(repo, tree, message="hostile"):
    """Points the branch main of repo at a new commit of tree."""
    commit = git_in(repo, "commit-tree", tree, "-m", message)
    git_in(repo, "update-ref", "refs/heads/main", commit)
    git_in(repo, "symbolic-ref", "HEAD", "refs/heads/main")


def mktree(repo, entries):
    """A tree object of (mode, type, id, name) entries; names may hold any
    byte but "/" and NUL."""
    text = b"".join(b"%s %s %s\t%s\n" % (m.encode(), t.encode(), i.encode(), n.encode())
                    for m, t, i, n in entries)
    return git_in(repo, "mktree", stdin=text)


def blob(repo, data):
    return git_in(repo, "hash-object", "-w", "--stdin", stdin=data.encode())


def assert_no_controls(case, text):
    for c in ("\x1b", "\x07", "\x9b"):
        case.assertNotIn(c, text)


class NamesFromTheRepositoryTest(RepoCase):
    def test_a_tree_path_in_a_clone_error(self):
        # A directory named with escapes holding ".git": checkout refuses
        # the path and quotes it.
        up = os.path.join(self.root, "up")
        os.makedirs(up)
        git_in(up, "init", "-q")
        config = mktree(up, [("100644", "blob", blob(up, "x\n"), "config")])
        dot_git = mktree(up, [("040000", "tree", config, ".git")])
        commit_tree(up, mktree(up, [("040000", "tree", dot_git, TITLE + CLEAR + "evil")]))
        proc = self.vesk([], up)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("could not clone %s: " % up, err(proc))
        self.assertIn(SHOWN_TITLE + SHOWN_CLEAR + "evil/.git", err(proc))
        assert_no_controls(self, err(proc))
        assert_no_controls(self, out(proc))

    def test_a_submodule_name_and_path(self):
        up = self.upstream()
        name = TITLE + "sub"
        path = CLEAR + "sub"
        gf.write(os.path.join(up, ".gitmodules"),
                 '[submodule "%s"]\n\tpath = %s\n\turl = ../nowhere\n' % (name, path))
        git_in(up, "add", ".gitmodules")
        git_in(up, "update-index", "--add", "--cacheinfo", "160000,%s,%s" % (gf.head(up), path))
        git_in(up, "commit", "-q", "-m", "hostile submodule")
        proc = self.vesk([], "file://" + up)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("submodule '%ssub': " % SHOWN_TITLE, err(proc))
        self.assertIn("Cloning submodule '%ssub'" % SHOWN_CLEAR, out(proc))
        assert_no_controls(self, err(proc))
        assert_no_controls(self, out(proc))

    def test_a_random_pick_that_cannot_be_read(self):
        # The only entry is a link to /dev/zero named with escapes.
        up = self.upstream(pages=None, extra={"pages/linux/.keep": ""})
        os.makedirs(os.path.join(up, "pages", "common"))
        os.symlink("/dev/zero", os.path.join(up, "pages", "common", TITLE + CLEAR + ".md"))
        gf.commit_all(up, "hostile name")
        self.clone(up)
        proc = self.vesk(["-r"])
        self.assertEqual(proc.returncode, 1)
        self.assertTrue(err(proc).startswith(
            "could not read page: This page (%s%s) doesn't exist yet!\n" % (SHOWN_TITLE, SHOWN_CLEAR)),
            err(proc))
        assert_no_controls(self, err(proc))


class PagesThatAreNotRegularFilesTest(RepoCase):
    """Links that git makes from the tree, and a FIFO made in the clone."""

    def setUp(self):
        super().setUp()
        up = self.upstream(extra={"pages/common/good.md": "# good\n\n> Good.\n\n- A good tip:\n\n`good`\n"})
        common = os.path.join(up, "pages", "common")
        os.symlink("/dev/zero", os.path.join(common, "zero.md"))
        # From pages/common of the clone, up to the directory beside it.
        os.symlink("../../../secret.md", os.path.join(common, "key.md"))
        gf.commit_all(up, "links")
        self.clone(up)
        gf.write(os.path.join(self.data, "secret.md"), "# secret\n\n> PRIVATE KEY\n\n- Key:\n\n`key`\n")
        os.mkfifo(os.path.join(self.repo, "pages", "common", "fifo.md"))

    def test_named_they_are_not_found(self):
        for name in ("zero", "key", "fifo"):
            with self.subTest(name=name):
                proc = self.vesk(["-s", name])
                self.assertEqual(proc.returncode, 1)
                self.assertTrue(err(proc).startswith(
                    "could not read page: This page (%s) doesn't exist yet!" % name), err(proc))
                self.assertNotIn("PRIVATE", out(proc))

    def test_all_tips_skip_them(self):
        with Tmux([fixture.BINARY, "-s"], env=fixture.clean_env(self.home), height=50) as t:
            self.assertEqual(t.wait_exit(timeout=30).status, 0)
            screen = t.screen(history=True)
        self.assertIn("A good tip", screen)
        self.assertIn("Extract", screen)  # the example pages
        self.assertNotIn("PRIVATE", screen)
        self.assertNotIn("Key", screen)


class OversizedFilesTest(unittest.TestCase):
    def test_a_page_over_the_limit(self):
        big = "# big\n\n> Big.\n\n- Tip:\n\n`big`\n" + "\n" * (2 << 20)
        with fixture.TempHome(extra={"common/big.md": big}) as home:
            proc = fixture.run_vesk(["-s", "big"], home)
            self.assertEqual(proc.returncode, 1)
            self.assertEqual(err(proc), "could not read page: the page %s is larger than 1 MiB\n"
                             % os.path.join(fixture.repo_dir(home), "pages", "common", "big.md"))

    def test_an_endless_arguments_file(self):
        with fixture.TempHome() as home:
            proc = fixture.run_vesk(["@/dev/zero"], home)
            self.assertEqual(proc.returncode, 1)
            self.assertIn('failed to read arguments from "/dev/zero": the file is larger than 1 MiB',
                          err(proc))

    def test_a_nul_byte_in_an_arguments_file_names_no_page(self):
        with fixture.TempHome() as home:
            # Cut at the NUL, the path would name this file.
            gf.write(os.path.join(fixture.repo_dir(home), "x.txt"), "# x\n\n> NOT A PAGE\n")
            words = os.path.join(home, "words")
            gf.write(words, b"../../x.txt\0\n")
            proc = fixture.run_vesk(["-s", "@" + words], home)
            self.assertEqual(proc.returncode, 1)
            self.assertTrue(err(proc).startswith(
                "could not read page: This page (../../x.txt\ufffd) doesn't exist yet!"), err(proc))
            self.assertNotIn("NOT A PAGE", out(proc))


class StandardStreamsTest(RepoCase):
    def test_closed_standard_output_during_a_clone(self):
        self.upstream()
        with gf.GitHttpServer(self.root) as server:
            address = server.url("pages-up")
            proc = subprocess.run([fixture.BINARY, "-u"], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  env=fixture.clean_env(self.home, VESK_REPOSITORY=address),
                                  preexec_fn=lambda: os.close(1), timeout=120 * SCALE)
            self.assertEqual(proc.returncode, 0, err(proc))
            gf.git("fsck", "--strict", cwd=self.repo)
            again = self.vesk(["-u"], address)
            self.assertEqual(again.returncode, 0, err(again))
            self.assertIn("No changes at vesk-pages repository.", out(again))

    def test_write_failures(self):
        self.clone(self.upstream())
        full = open("/dev/full", "wb")
        self.addCleanup(full.close)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        env = fixture.clean_env(self.home, VESK_REPOSITORY=os.path.join(self.root, "pages-up"))
        for args, stdout, stderr in (
            (["-s", "tar"], full, subprocess.PIPE),
            (["--help-long"], full, subprocess.PIPE),
            (["-u"], full, subprocess.PIPE),
            (["--help"], subprocess.DEVNULL, full),
            (["--version"], subprocess.DEVNULL, full),
        ):
            with self.subTest(args=args):
                proc = subprocess.run([fixture.BINARY] + args, stdin=slave, stdout=stdout,
                                      stderr=stderr, env=env, timeout=60 * SCALE)
                self.assertEqual(proc.returncode, 1)
                if stderr is subprocess.PIPE:
                    self.assertIn("no space left on device", proc.stderr.decode())


class WriteFailureAtATerminalTest(unittest.TestCase):
    def test_the_list_with_standard_output_into_a_full_device(self):
        # Standard output is no terminal: the list is drawn on the terminal,
        # where it fits, and a quit writes nothing into the full device.
        with fixture.TempHome() as home:
            with Tmux.shell(env=fixture.clean_env(home)) as t:
                t.run_in_shell(fixture.BINARY + " tar > /dev/full")
                t.wait_for("to search.")
                t.keys("C-c")
                self.assertEqual(t.wait_shell_status(timeout=20), 0, t.screen())
                self.assertNotIn("no space left on device", t.screen())


class UnclearMessagesTest(RepoCase):
    def test_a_local_repository_that_does_not_exist(self):
        missing = os.path.join(self.root, "no-upstream")
        for address in (missing, "file://" + missing):
            with self.subTest(address=address):
                proc = self.vesk([], address)
                self.assertEqual(proc.returncode, 1)
                self.assertEqual(err(proc), "could not clone %s: the repository does not exist\n" % address)

    def test_a_directory_that_cannot_be_made(self):
        os.symlink(os.path.join(self.root, "gone"), os.path.join(self.home, ".local"))
        proc = self.vesk([], self.upstream())
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(err(proc), "could not make the directory %s: no such file or directory\n"
                         % os.path.join(self.home, ".local", "share"))


if __name__ == "__main__":
    unittest.main()
