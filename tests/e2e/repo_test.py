"""The local clone of the page repository: first clone, submodules,
--update, --clear-cache, interrupted clones and the staleness warning, all
against repositories made with git in a temporary directory and served over
file://, a plain path and HTTP on 127.0.0.1."""

import contextlib
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture  # noqa: E402
import gitfixture as gf  # noqa: E402

BANNER_LINE = "__  __ ___   __   / //_/_/__/_"
DAY = 24 * 3600
SCALE = float(os.environ.get("VESK_TEST_TIMEOUT_SCALE", "1"))


def out(proc):
    return proc.stdout.decode("utf-8", "replace")


def err(proc):
    return proc.stderr.decode("utf-8", "replace")


# A run that shows a page offers its list prompt next; with standard input
# not a terminal the prompt cannot switch it and the run ends with this.
NO_TERMINAL = "inappropriate ioctl for device\n"


class RepoCase(unittest.TestCase):
    """A temporary root holding the upstream repositories and an empty HOME
    (no repository directory yet)."""

    def setUp(self):
        self._tmp = gf.TempDir()
        self.root = self._tmp.path
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.repo = fixture.repo_dir(self.home)
        self.data = os.path.dirname(self.repo)

    def tearDown(self):
        self._tmp.__exit__(None, None, None)

    def vesk(self, args, address=None, **env):
        # Without an address of its own a run must not clone at all; should
        # it try, it finds a local path that does not exist, never the
        # built-in remote.
        env["VESK_REPOSITORY"] = address or os.path.join(self.root, "no-upstream")
        return fixture.run_vesk(args, self.home, timeout=120 * SCALE, **env)

    def assertPageRun(self, proc):
        """The run got as far as the list prompt, which refused standard
        input for not being a terminal."""
        self.assertEqual(proc.returncode, 1, err(proc)[-2000:])
        self.assertIn(NO_TERMINAL, err(proc), err(proc)[-2000:])

    def upstream(self, name="pages-up", **kw):
        return gf.make_page_repo(os.path.join(self.root, name), **kw)

    def clone(self, address):
        proc = self.vesk([], address)
        self.assertEqual(proc.returncode, 0, err(proc))
        return proc

    def leftovers(self):
        if not os.path.isdir(self.data):
            return []
        return [n for n in os.listdir(self.data) if n.startswith(".vesk-clone-")]

    def marker(self, text):
        gf.write(os.path.join(self.repo, "marker"), text)

    def read_marker(self):
        with open(os.path.join(self.repo, "marker")) as f:
            return f.read()

    @contextlib.contextmanager
    def stalled_run(self, args, stdout=subprocess.PIPE, **popen):
        """Starts vesk with args against an HTTP upstream (pages-up) that
        stalls part-way; yields (proc, server) once the clone is under way,
        and kills the process on the way out."""
        with gf.GitHttpServer(self.root, stall_after=64 * 1024) as server:
            proc = subprocess.Popen(
                [fixture.BINARY] + args,
                stdin=subprocess.DEVNULL,
                stdout=stdout,
                stderr=subprocess.PIPE,
                env=fixture.clean_env(self.home, VESK_REPOSITORY=server.url("pages-up")),
                **popen,
            )
            try:
                self.assertTrue(server.stalled.wait(60 * SCALE), "the clone never got under way")
                yield proc, server
            finally:
                proc.kill()
                proc.wait()


class FirstRunTest(RepoCase):
    def check_first_run(self, address):
        proc = self.vesk(["tar"], address)
        self.assertEqual(proc.returncode, 0, err(proc))
        text = out(proc)
        self.assertIn(BANNER_LINE, text)
        self.assertIn("Successfully cloned into: %s\n" % self.repo, text)
        self.assertNotIn("Archiving utility", text, "no page is shown in a run that cloned")
        self.assertNotIn("\x1b", text, "standard output is a file: no escape sequences")
        self.assertTrue(os.path.isfile(os.path.join(self.repo, "pages", "common", "tar.md")))
        self.assertEqual(self.leftovers(), [])
        again = self.vesk(["tar"], address)
        self.assertPageRun(again)
        self.assertIn("Archiving utility", out(again))
        self.assertNotIn(BANNER_LINE, out(again))
        return text

    def test_file_url_and_plain_path(self):
        up = self.upstream()
        for address in ("file://" + up, up):
            with self.subTest(address=address):
                gf.shutil.rmtree(self.data, ignore_errors=True)
                self.check_first_run(address)
                origin = gf.git("remote", "get-url", "origin", cwd=self.repo).strip()
                self.assertEqual(origin, address)

    def test_relative_path_recorded_as_absolute(self):
        up = self.upstream()
        proc = fixture.subprocess.run(
            [fixture.BINARY], cwd=self.root, capture_output=True,
            env=fixture.clean_env(self.home, VESK_REPOSITORY="./pages-up"), timeout=120 * SCALE)
        self.assertEqual(proc.returncode, 0, err(proc))
        origin = gf.git("remote", "get-url", "origin", cwd=self.repo).strip()
        self.assertEqual(origin, up, "a later pull from any directory still finds it")
        self.assertEqual(self.vesk(["-u"]).returncode, 0)

    def test_http_shows_the_server_messages(self):
        self.upstream()
        with gf.GitHttpServer(self.root) as server:
            text = self.check_first_run(server.url("pages-up"))
        self.assertIn("Total ", text, "the server's sideband messages reach standard output")
        self.assertIn("Receiving objects: 100%", text)

    def test_https_with_a_private_ca_in_ssl_cert_file(self):
        self.upstream()
        certs = gf.TestCertificates(self.root)
        with gf.GitHttpServer(self.root, tls=certs) as server:
            address = server.url("pages-up")
            untrusted = self.vesk([], address)
            self.assertEqual(untrusted.returncode, 1)
            self.assertIn("could not clone %s: " % address, err(untrusted))
            self.assertFalse(os.path.exists(self.repo))
            proc = self.vesk(["tar"], address, SSL_CERT_FILE=certs.ca)
        self.assertEqual(proc.returncode, 0, err(proc))
        self.assertIn("Successfully cloned into: ", out(proc))

    def test_a_reader_that_closed_the_pipe_costs_the_messages_not_the_clone(self):
        # vesk -s tar | head -1 on a first run: the banner and the progress
        # meet a closed pipe, and the clone still completes.
        up = self.upstream()
        with gf.GitHttpServer(self.root) as server:
            for address in ("file://" + up, server.url("pages-up")):
                with self.subTest(address=address):
                    gf.shutil.rmtree(self.data, ignore_errors=True)
                    proc = fixture.run_into_closed_pipe(["-s", "tar"], self.home, timeout=120 * SCALE,
                                                        VESK_REPOSITORY=address)
                    self.assertEqual((proc.returncode, proc.stderr), (0, b""))
                    self.assertTrue(os.path.isfile(os.path.join(self.repo, "pages", "common", "tar.md")))
                    self.assertEqual(self.leftovers(), [])

    def test_update_on_a_first_run_clones(self):
        up = self.upstream()
        proc = self.vesk(["-u"], "file://" + up)
        self.assertEqual(proc.returncode, 0, err(proc))
        self.assertIn("Successfully cloned into: ", out(proc))
        self.assertNotIn("pulled", out(proc))

    def test_first_clone_failure_is_reported(self):
        address = "http://127.0.0.1:%d/pages" % gf.unused_port()
        proc = self.vesk(["tar"], address)
        self.assertEqual(proc.returncode, 1)
        self.assertIn(BANNER_LINE, out(proc))
        self.assertTrue(err(proc).startswith("could not clone %s: " % address), err(proc))
        self.assertEqual(err(proc).count("\n"), 1, "reported once")
        self.assertFalse(os.path.exists(self.repo))
        self.assertEqual(self.leftovers(), [])

    def test_credentials_never_shown(self):
        port = gf.unused_port()
        for address, shown in (
            ("http://someone:s3cret@127.0.0.1:%d/pages" % port, "http://127.0.0.1:%d/pages" % port),
            ("http://token@127.0.0.1:%d/pages" % port, "http://127.0.0.1:%d/pages" % port),
        ):
            with self.subTest(address=address):
                proc = self.vesk([], address)
                self.assertEqual(proc.returncode, 1)
                self.assertIn("could not clone %s: " % shown, err(proc))
                for secret in ("s3cret", "someone", "token"):
                    self.assertNotIn(secret, out(proc) + err(proc))


    def test_help_texts_keep_the_built_in_address(self):
        proc = self.vesk(["--help"], "file:///somewhere/else")
        self.assertEqual(proc.returncode, 0)
        self.assertNotIn("somewhere", err(proc))
        self.assertIn("github.com/vesk-pages/vesk", err(proc))
        self.assertFalse(os.path.exists(self.data), "help touches no repository")


class LoadingTest(RepoCase):
    def test_libgit2_loaded_only_to_clone_or_pull(self):
        up = self.upstream()
        for args, loaded in ((["tar"], True), (["tar"], False), (["-u"], True)):
            with self.subTest(args=args, loaded=loaded):
                proc = self.vesk(args, "file://" + up, LD_DEBUG="files")
                if args == ["tar"] and not loaded:
                    self.assertPageRun(proc)
                else:
                    self.assertEqual(proc.returncode, 0, err(proc)[-2000:])
                self.assertEqual("libgit2" in err(proc), loaded)


class SubmoduleTest(RepoCase):
    def test_nested_submodules_checked_out_recursively(self):
        super_ = gf.make_submodule_tree(self.root)
        with gf.GitHttpServer(self.root) as server:
            for address in ("file://" + super_, super_, server.url("pages-super")):
                with self.subTest(address=address):
                    gf.shutil.rmtree(self.data, ignore_errors=True)
                    self.clone(address)
                    self.assertTrue(os.path.isfile(os.path.join(self.repo, "extra", "middle.txt")))
                    self.assertTrue(os.path.isfile(os.path.join(self.repo, "extra", "deep", "leaf.txt")))
                    # The clone was made elsewhere and moved: its links must
                    # be relative for git to find the submodules here.
                    status = gf.git("submodule", "status", "--recursive", cwd=self.repo)
                    self.assertEqual(len(status.splitlines()), 2, status)
                    self.assertNotRegex(status, r"(?m)^[-+U]", status)
                    for sub in ("extra", os.path.join("extra", "deep")):
                        with open(os.path.join(self.repo, sub, ".git")) as f:
                            self.assertRegex(f.read(), r"^gitdir: \.\./")
                        gf.git("status", "--short", cwd=os.path.join(self.repo, sub))


    def test_half_declared_submodules_are_left_alone(self):
        # A submodule removed from the tree but not from .gitmodules, and a
        # commit recorded in the tree with no .gitmodules entry: git clones
        # such a repository, and so must we.
        super_ = gf.make_submodule_tree(self.root)
        with open(os.path.join(super_, ".gitmodules"), "a") as f:
            f.write('[submodule "gone"]\n\tpath = gone\n\turl = ../gone\n')
        gf.git("add", ".gitmodules", cwd=super_)
        gf.git("update-index", "--add", "--cacheinfo", "160000,%s,orphan" % gf.head(super_), cwd=super_)
        gf.git("commit", "-q", "-m", "half-declared submodules", cwd=super_)
        proc = self.clone("file://" + super_)
        self.assertIn("Successfully cloned into: ", out(proc))
        self.assertTrue(os.path.isfile(os.path.join(self.repo, "extra", "deep", "leaf.txt")))
        self.assertFalse(os.path.exists(os.path.join(self.repo, "gone")))
        self.assertEqual(os.listdir(os.path.join(self.repo, "orphan")), [])

    def test_recursion_stops_at_depth_ten(self):
        chain = gf.make_submodule_chain(self.root, 11)
        self.clone("file://" + chain)
        level = self.repo
        for n in range(1, 12):
            level = os.path.join(level, "sub")
            self.assertEqual(os.path.isfile(os.path.join(level, "level.txt")), n <= 10, "level %d" % n)

    def test_a_submodule_that_cannot_be_cloned_fails_the_clone(self):
        super_ = gf.make_submodule_tree(self.root)
        self.clone("file://" + super_)
        self.marker("current clone")
        gf.shutil.rmtree(os.path.join(self.root, "leaf"))
        proc = self.vesk(["-c"], "file://" + super_)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("could not clone file://%s: submodule 'extra': submodule 'deep': " % super_, err(proc))
        self.assertEqual(self.read_marker(), "current clone")
        self.assertEqual(self.leftovers(), [])


class UpdateTest(RepoCase):
    def setUp(self):
        super().setUp()
        self.up = self.upstream()
        self.clone("file://" + self.up)

    def test_up_to_date(self):
        proc = self.vesk(["-u"])
        self.assertEqual(proc.returncode, 0, err(proc))
        self.assertEqual(out(proc), "No changes at vesk-pages repository.\n")

    def test_fast_forward_over_http(self):
        with gf.GitHttpServer(self.root) as server:
            gf.git("remote", "set-url", "origin", server.url("pages-up"), cwd=self.repo)
            new = gf.add_page(self.up, "newcmd", "A page that came with the pull.")
            proc = self.vesk(["-u"])
        self.assertEqual(proc.returncode, 0, err(proc))
        self.assertIn("Successfully pulled into: %s\n" % self.repo, out(proc))
        self.assertEqual(gf.head(self.repo), new)
        self.assertEqual(gf.git("status", "--porcelain", cwd=self.repo), "")
        page = self.vesk(["newcmd"])
        self.assertPageRun(page)
        self.assertIn("A page that came with the pull.", out(page))

    def test_diverged(self):
        gf.write(os.path.join(self.repo, "pages", "common", "local.md"), "# local\n")
        local = gf.commit_all(self.repo, "local change")
        gf.add_page(self.up, "newcmd", "Upstream change.")
        proc = self.vesk(["-u"])
        self.assertEqual(proc.returncode, 1)
        self.assertIn("non-fast-forward", out(proc))
        self.assertEqual(err(proc), "")
        self.assertEqual(gf.head(self.repo), local)

    def test_local_edits_in_the_way(self):
        before = gf.head(self.repo)
        tar = os.path.join("pages", "common", "tar.md")
        gf.write(os.path.join(self.repo, tar), "# tar\n\n> my own notes\n")
        gf.write(os.path.join(self.up, tar), "# tar\n\n> upstream rewrite\n")
        gf.commit_all(self.up, "rewrite tar")
        proc = self.vesk(["-u"])
        self.assertEqual(proc.returncode, 1)
        self.assertIn("conflict", out(proc))
        # The message names the file in the way and the way out.
        self.assertIn("local changes to pages/common/tar.md", out(proc))
        self.assertIn("`vesk -c` starts afresh", out(proc))
        self.assertEqual(gf.head(self.repo), before, "the branch is not moved")
        with open(os.path.join(self.repo, tar)) as f:
            self.assertIn("my own notes", f.read(), "local edits are kept")

    def test_no_repository(self):
        gf.shutil.rmtree(os.path.join(self.repo, ".git"))
        bare = os.path.join(self.root, "bare")
        gf.git("init", "-q", "--bare", bare)
        for name, prepare, reason in (
            ("not a repository", lambda: None, "could not find repository"),
            ("bare", lambda: (gf.shutil.rmtree(self.repo), gf.shutil.copytree(bare, self.repo)), "bare"),
        ):
            with self.subTest(name):
                prepare()
                proc = self.vesk(["-u"])
                self.assertEqual(proc.returncode, 1)
                self.assertTrue(err(proc).startswith("could not update %s: " % self.repo), err(proc))
                self.assertIn(reason, err(proc))
                self.assertEqual(out(proc), "")

    def test_bad_settings_do_not_stop_the_pull(self):
        proc = self.vesk(["-u", "tar"], VESK_LINESIZE="")
        self.assertEqual(proc.returncode, 0, err(proc))
        self.assertEqual(out(proc), "No changes at vesk-pages repository.\n")


class ClearCacheTest(RepoCase):
    def setUp(self):
        super().setUp()
        self.up = gf.make_big_repo(os.path.join(self.root, "pages-up"), 1 << 20)
        self.clone("file://" + self.up)
        self.marker("current clone")
        self.unreachable = "http://127.0.0.1:%d/pages" % gf.unused_port()

    def test_kept_during_the_clone_and_replaced_on_success(self):
        gf.add_page(self.up, "newcmd", "Only in the new clone.")
        with self.stalled_run(["-c"]) as (proc, server):
            self.assertEqual(self.read_marker(), "current clone")
            self.assertEqual(len(self.leftovers()), 1, "the clone goes into a temporary directory")
            server.release.set()
            stdout, stderr = proc.communicate(timeout=120 * SCALE)
        self.assertEqual(proc.returncode, 0, stderr)
        self.assertIn(b"Successfully cloned into: ", stdout)
        self.assertFalse(os.path.exists(os.path.join(self.repo, "marker")))
        self.assertTrue(os.path.isfile(os.path.join(self.repo, "pages", "common", "newcmd.md")))
        self.assertFalse(os.path.exists(self.repo + ".old"))
        self.assertEqual(self.leftovers(), [])

    def test_kept_on_failure(self):
        proc = self.vesk(["-c"], self.unreachable)
        self.assertEqual(proc.returncode, 1)
        self.assertIn(BANNER_LINE, out(proc))
        self.assertTrue(err(proc).startswith("could not clone %s: " % self.unreachable), err(proc))
        self.assertEqual(self.read_marker(), "current clone")
        self.assertEqual(self.leftovers(), [])

    def test_stale_backup_costs_nothing(self):
        old = self.repo + ".old"
        gf.shutil.copytree(self.repo, old, symlinks=True)
        gf.write(os.path.join(old, "marker"), "stale backup")
        # A link out of the stale backup: removing it must not follow it.
        outside = os.path.join(self.root, "outside")
        gf.write(os.path.join(outside, "keep"), "keep")
        os.symlink(outside, os.path.join(old, "link"))

        proc = self.vesk(["-c"], self.unreachable)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(self.read_marker(), "current clone")

        proc = self.vesk(["-c"], "file://" + self.up)
        self.assertEqual(proc.returncode, 0, err(proc))
        self.assertFalse(os.path.exists(os.path.join(self.repo, "marker")))
        self.assertTrue(os.path.isfile(os.path.join(self.repo, "pages", "common", "tar.md")))
        self.assertFalse(os.path.lexists(old))
        self.assertTrue(os.path.isfile(os.path.join(outside, "keep")))


class InterruptedCloneTest(RepoCase):
    """A clone killed part-way: the temporary directory goes (SIGTERM) or is
    cleaned up by the next run (SIGKILL), and the clone in place survives."""

    def setUp(self):
        super().setUp()
        self.up = gf.make_big_repo(os.path.join(self.root, "pages-up"), 1 << 20)

    def interrupt(self, args, sig):
        with self.stalled_run(args, stdout=subprocess.DEVNULL) as (proc, _):
            self.assertEqual(len(self.leftovers()), 1)
            proc.send_signal(sig)
            proc.communicate(timeout=60 * SCALE)
        return proc.returncode

    def test_signals(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL):
            for existing in (True, False):
                with self.subTest(signal=sig.name, existing=existing):
                    gf.shutil.rmtree(self.data, ignore_errors=True)
                    if existing:
                        self.clone("file://" + self.up)
                        self.marker("current clone")
                    status = self.interrupt(["-c"] if existing else ["tar"], sig)
                    self.assertEqual(status, -sig, "ends by the signal")
                    if sig != signal.SIGKILL:
                        self.assertEqual(self.leftovers(), [], "the temporary clone is removed")
                    if existing:
                        self.assertEqual(self.read_marker(), "current clone")
                    else:
                        self.assertFalse(os.path.exists(self.repo))

                    # The next run finds the old clone, or none and clones.
                    proc = self.vesk(["tar"], "file://" + self.up)
                    if existing:
                        self.assertPageRun(proc)
                    else:
                        self.assertEqual(proc.returncode, 0, err(proc))
                    if existing:
                        self.assertIn("Archiving utility", out(proc))
                        self.assertEqual(self.read_marker(), "current clone")
                    else:
                        self.assertIn("Successfully cloned into: ", out(proc))
                    self.assertEqual(self.leftovers(), [], "leftovers of dead runs are removed")


    def test_swap_cut_short_between_its_renames(self):
        # Where no atomic exchange exists the clone in place waits at the
        # backup path for the moment of the swap; killed right then, the
        # next run puts it back rather than going without it.
        self.clone("file://" + self.up)
        self.marker("current clone")
        dead = subprocess.Popen(["true"])
        dead.wait()
        gf.shutil.copytree(self.repo, os.path.join(self.data, ".vesk-clone-%d-AbC123" % dead.pid), symlinks=True)
        os.rename(self.repo, self.repo + ".old")
        proc = self.vesk(["tar"], "http://127.0.0.1:%d/pages" % gf.unused_port())
        self.assertPageRun(proc)
        self.assertIn("Archiving utility", out(proc))
        self.assertEqual(self.read_marker(), "current clone")
        self.assertFalse(os.path.lexists(self.repo + ".old"))
        self.assertEqual(self.leftovers(), [])

    def test_a_signal_ignored_on_entry_stays_ignored(self):
        # Started under nohup: a hang-up during the clone changes nothing.
        self.clone("file://" + self.up)
        self.marker("current clone")
        hup_ignored = lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN)  # noqa: E731
        with self.stalled_run(["-c"], preexec_fn=hup_ignored) as (proc, server):
            proc.send_signal(signal.SIGHUP)
            server.release.set()
            stdout, stderr = proc.communicate(timeout=120 * SCALE)
        self.assertEqual(proc.returncode, 0, stderr)
        self.assertIn(b"Successfully cloned into: ", stdout)
        self.assertFalse(os.path.exists(os.path.join(self.repo, "marker")))
        self.assertEqual(self.leftovers(), [])


class StalenessTest(RepoCase):
    WARNING = "VESK repository is older than 2 weeks, consider updating it with -u option.\n"

    def setUp(self):
        super().setUp()
        self.up = self.upstream()
        self.clone("file://" + self.up)

    def age(self, days):
        when = time.time() - days * DAY
        os.utime(self.repo, (when, when))

    def test_age_table(self):
        for days, args, term, warned in (
            (15, ["tar"], "xterm-256color", True),
            (15, ["tar"], "dumb", True),
            (14 - 1 / 24, ["tar"], "xterm-256color", False),
            (13, ["tar"], "xterm-256color", False),
            (15, ["-u"], "xterm-256color", False),
        ):
            with self.subTest(days=days, args=args, term=term):
                self.age(days)
                proc = self.vesk(args, TERM=term)
                if args == ["tar"]:
                    self.assertPageRun(proc)
                else:
                    self.assertEqual(proc.returncode, 0, err(proc))
                if warned:
                    self.assertTrue(out(proc).startswith(self.WARNING), out(proc))
                else:
                    self.assertNotIn("older than 2 weeks", out(proc))
                self.assertNotIn("\x1b", out(proc))

    def test_update_clears_the_warning(self):
        for change in (False, True):
            with self.subTest(upstream_changed=change):
                if change:
                    gf.add_page(self.up, "newcmd", "New.")
                self.age(15)
                self.assertIn("older than 2 weeks", out(self.vesk(["tar"])))
                proc = self.vesk(["-u"])
                self.assertEqual(proc.returncode, 0, err(proc))
                after = self.vesk(["tar"])
                self.assertNotIn("older than 2 weeks", out(after))
                self.assertIn("Archiving utility", out(after))


if __name__ == "__main__":
    unittest.main()
