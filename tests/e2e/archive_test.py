"""Pages from zip archives (VESK_ARCHIVES): the first run, -u and -c,
languages, file://, and everything that must leave the pages exactly as
they were: HTTP errors, truncated and stalled downloads, wrong sums,
hostile archives, signals, a kill during the swap and a read-only
repository directory. Archives are built by the tests and served from
127.0.0.1 or read over file://."""

import os
import resource
import signal
import stat
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import archivefixture as af  # noqa: E402
import fixture  # noqa: E402
import gitfixture as gf  # noqa: E402

SCALE = float(os.environ.get("VESK_TEST_TIMEOUT_SCALE", "1"))
BANNER_LINE = "__  __ ___   __   / //_/_/__/_"
DAY = 24 * 3600
NO_CHANGES = "No changes at vesk-pages repository.\n"
NO_TERMINAL = "inappropriate ioctl for device\n"


def out(proc):
    return proc.stdout.decode("utf-8", "replace")


def err(proc):
    return proc.stderr.decode("utf-8", "replace")


class ArchiveCase(unittest.TestCase):
    """A folder of archives made from the example pages (English and
    German), served over HTTP, and an empty HOME."""

    def setUp(self):
        self._tmp = gf.TempDir(prefix="vesk-archives-")
        self.root = self._tmp.path
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.repo = fixture.repo_dir(self.home)
        self.data = os.path.dirname(self.repo)
        self.folder = os.path.join(self.root, "published")
        self.trees = af.default_trees()
        af.publish(self.folder, self.trees)
        self.server = af.ArchiveServer(self.folder).__enter__()

    def tearDown(self):
        self.server.__exit__(None, None, None)
        if os.path.isdir(self.repo):
            os.chmod(self.repo, 0o755)
        self._tmp.__exit__(None, None, None)

    def vesk(self, args, address=None, timeout=60, **env):
        env.setdefault("VESK_ARCHIVES", address or self.server.url())
        # A run that tried git instead would find nothing to clone.
        env.setdefault("VESK_REPOSITORY", os.path.join(self.root, "no-upstream"))
        return fixture.run_vesk(args, self.home, timeout=timeout * SCALE, **env)

    def fetched(self, args=("-u",), **kw):
        proc = self.vesk(list(args), **kw)
        self.assertEqual(proc.returncode, 0, out(proc) + err(proc))
        return proc

    def first_run(self, **env):
        proc = self.vesk(["-s", "tar"], **env)
        self.assertPageRun(proc, env.get("LANG", ""))
        return proc

    def assertPageRun(self, proc, lang=""):
        """The run got as far as the page: static output, which without a
        terminal may end at the terminal's switch."""
        if proc.returncode != 0:
            self.assertEqual(proc.returncode, 1, out(proc) + err(proc))
            self.assertTrue(err(proc).endswith(NO_TERMINAL), out(proc) + err(proc))
        description = "Archivierungswerkzeug." if lang.startswith("de") else "Archiving utility."
        self.assertIn(description, out(proc), out(proc) + err(proc))

    def snapshot(self):
        return fixture.tree(self.repo)

    def leftovers(self):
        return sorted(n for n in os.listdir(self.data) if n != "vesk")

    def assertUntouched(self, before, proc, message):
        self.assertEqual(proc.returncode, 1, out(proc) + err(proc))
        self.assertIn(message, err(proc))
        self.assertEqual(self.snapshot(), before, "the pages changed")
        self.assertEqual(self.leftovers(), [])

    def republish(self, tree, files):
        self.trees[tree] = files
        af.publish(self.folder, self.trees)


class FirstRunAndUpdates(ArchiveCase):
    def test_first_run_fetches_english_and_the_users_language_then_shows_the_page(self):
        proc = self.first_run(LANG="de_DE.UTF-8")
        text = out(proc)
        self.assertIn(BANNER_LINE, text)
        self.assertRegex(text, r"Downloading pages\.zip: 100% \(.* of .*\).*, done\.\n")
        self.assertRegex(text, r"Downloading pages\.de\.zip: 100% \(.* of .*\).*, done\.\n")
        self.assertIn("Successfully downloaded into: %s\n" % self.repo, text)
        self.assertIn("Archivierungswerkzeug.", text, "the run went on to the German page")
        self.assertEqual(self.server.taken(), ["/files/sha256sums", "/files/pages.zip", "/files/pages.de.zip"])
        with open(os.path.join(self.repo, "pages", "common", "tar.md"), "rb") as f:
            self.assertEqual(f.read(), self.trees["pages"]["common/tar.md"])
        self.assertTrue(os.path.isfile(os.path.join(self.repo, "pages.de", "common", "tar.md")))
        with open(os.path.join(self.repo, ".vesk-archives")) as f:
            self.assertEqual(sorted(line.split()[1] for line in f), ["pages.de.zip", "pages.zip"])
        self.assertEqual(self.leftovers(), [])
        # English pages only in an English locale.
        self.assertPageRun(self.vesk(["-s", "tar"], LANG="C.UTF-8"))
        self.assertEqual(self.server.taken(), [], "a run with pages in place downloads nothing")

    def test_update_with_nothing_changed_makes_one_request_and_resets_the_age(self):
        self.first_run()
        self.server.taken()
        old = time.time() - 20 * DAY
        os.utime(self.repo, (old, old))
        stale = self.vesk(["-s", "tar"])
        self.assertIn("older than 2 weeks", out(stale))
        before = fixture.tree(self.repo, times=False)
        proc = self.fetched()
        self.assertEqual(out(proc), NO_CHANGES)
        self.assertEqual(self.server.taken(), ["/files/sha256sums"])
        self.assertEqual(fixture.tree(self.repo, times=False), before)
        fresh = self.vesk(["-s", "tar"])
        self.assertNotIn("older than 2 weeks", out(fresh))

    def test_update_fetches_only_the_language_that_changed(self):
        self.first_run(LANG="de_DE.UTF-8")
        english = os.stat(os.path.join(self.repo, "pages", "common", "tar.md"))
        german = dict(self.trees["pages.de"])
        german["common/tar.md"] = b"# tar\n\n> Neu archivieren.\n\n- Entpacken:\n\n`tar xf {{datei}}`\n"
        self.republish("pages.de", german)
        self.server.taken()
        proc = self.fetched(LANG="de_DE.UTF-8")
        self.assertIn("Successfully downloaded into: ", out(proc))
        self.assertNotIn(BANNER_LINE, out(proc))
        self.assertEqual(self.server.taken(), ["/files/sha256sums", "/files/pages.de.zip"])
        with open(os.path.join(self.repo, "pages.de", "common", "tar.md"), "rb") as f:
            self.assertIn(b"Neu archivieren", f.read())
        kept = os.stat(os.path.join(self.repo, "pages", "common", "tar.md"))
        self.assertEqual((kept.st_ino, kept.st_size), (english.st_ino, english.st_size),
                         "the English pages were kept, not fetched again")

    def test_a_language_added_to_LANG_is_fetched_by_the_next_update(self):
        self.first_run(LANG="C.UTF-8")
        self.assertEqual(self.server.taken(), ["/files/sha256sums", "/files/pages.zip"])
        self.assertFalse(os.path.exists(os.path.join(self.repo, "pages.de")))
        self.fetched(LANG="de_DE.UTF-8")
        self.assertEqual(self.server.taken(), ["/files/sha256sums", "/files/pages.de.zip"])
        self.assertPageRun(self.vesk(["-s", "tar"], LANG="de_DE.UTF-8"), "de")
        # Back in English, the German pages stay and are kept up to date.
        self.assertEqual(out(self.fetched(LANG="C.UTF-8")), NO_CHANGES)

    def test_clear_fetches_everything_again_and_ends_the_run(self):
        self.first_run()
        self.server.taken()
        stray = os.path.join(self.repo, "pages", "common", "stray.md")
        with open(stray, "w") as f:
            f.write("# stray\n")
        proc = self.fetched(["-c", "tar"])
        self.assertIn(BANNER_LINE, out(proc))
        self.assertTrue(out(proc).endswith("Successfully downloaded into: %s\n" % self.repo), out(proc))
        self.assertEqual(self.server.taken(), ["/files/sha256sums", "/files/pages.zip"])
        self.assertFalse(os.path.exists(stray), "the pages were replaced whole")

    def test_file_address_needs_no_server(self):
        proc = self.first_run(VESK_ARCHIVES="file://" + self.folder + "/")
        self.assertIn("Successfully downloaded into: ", out(proc))
        self.assertEqual(self.server.taken(), [])
        self.assertEqual(out(self.fetched(VESK_ARCHIVES="file://" + self.folder)), NO_CHANGES)

    def test_redirects_are_followed_and_proxies_from_the_environment_are_used(self):
        self.first_run(VESK_ARCHIVES=self.server.url("redirect"))
        self.assertEqual(
            self.server.taken(),
            ["/redirect/sha256sums", "/files/sha256sums", "/redirect/pages.zip", "/files/pages.zip"])
        # The address names a port nothing listens on: only the proxy
        # reaches the files.
        nowhere = "http://127.0.0.1:%d/files" % gf.unused_port()
        proxy = "http://127.0.0.1:%d" % self.server._httpd.server_address[1]
        self.fetched(VESK_ARCHIVES=nowhere, http_proxy=proxy)
        with self.server.lock:
            proxied = list(self.server.proxied)
        self.assertEqual(proxied, [nowhere + "/sha256sums"])

    def all_tips(self):
        """`vesk -s` (all tips) into a pipe, standard input a terminal."""
        master, slave = os.openpty()
        try:
            proc = subprocess.run([fixture.BINARY, "-s"], stdin=slave, capture_output=True, timeout=60 * SCALE,
                                  env=fixture.clean_env(self.home, VESK_ARCHIVES=self.server.url()))
        finally:
            os.close(slave)
            os.close(master)
        self.assertEqual(proc.returncode, 0, err(proc))
        return out(proc)

    def test_https_verifies_the_certificate(self):
        certs = gf.TestCertificates(self.root)
        with af.ArchiveServer(self.folder, tls=certs) as secure:
            proc = self.vesk(["-s", "tar"], secure.url())
            self.assertEqual(proc.returncode, 1, out(proc) + err(proc))
            self.assertIn("could not download %s/sha256sums: " % secure.url(), err(proc))
            self.assertFalse(os.path.exists(self.repo))
            self.assertEqual(secure.taken(), [], "no request got past the handshake")
            self.first_run(VESK_ARCHIVES=secure.url(), SSL_CERT_FILE=certs.ca)
            self.assertEqual(secure.taken(), ["/files/sha256sums", "/files/pages.zip"])
            # A redirect from https to http is refused.
            secure.elsewhere = self.server.url()
            self.server.taken()
            proc = self.vesk(["-u"], secure.url("elsewhere"), SSL_CERT_FILE=certs.ca)
            self.assertEqual(proc.returncode, 1, out(proc) + err(proc))
            self.assertIn("could not download %s/sha256sums: " % secure.url("elsewhere"), err(proc))
            self.assertEqual(self.server.taken(), [])

    def test_the_tips_index_follows_the_archives(self):
        self.first_run()
        index = os.path.join(self.home, ".cache", "vesk", "tips.index")
        self.assertIn("Extract an archive into the current directory", self.all_tips())
        self.assertTrue(os.path.isfile(index), "the index was written")
        written = os.stat(index).st_mtime_ns
        self.all_tips()
        self.assertEqual(os.stat(index).st_mtime_ns, written, "the index was used as it was")
        english = dict(self.trees["pages"])
        english["common/zzz-new.md"] = b"# zzz-new\n\n> A new page.\n\n- Do it:\n\n`zzz-new {{thing}}`\n"
        self.republish("pages", english)
        self.fetched()
        self.assertIn("zzz-new", self.all_tips(), "the index of the old pages was not used")


class NothingLost(ArchiveCase):
    """Each failure leaves the pages exactly as they were."""

    def setUp(self):
        super().setUp()
        self.first_run(LANG="de_DE.UTF-8")
        self.server.taken()
        self.before = self.snapshot()

    def test_http_failures_name_the_status_and_the_address(self):
        url = self.server.url
        cases = [
            ("404", url("missing"), "could not download %s/sha256sums: HTTP status 404" % url("missing")),
            ("redirect loop", url("loop"), "could not download %s/sha256sums: Maximum (5) redirects followed"
             % url("loop")),
            ("truncated", url("truncated"), "could not download %s/pages.zip: " % url("truncated")),
            ("nothing listening", "http://127.0.0.1:%d/x" % gf.unused_port(), "could not download http://127.0.0.1:"),
            ("credentials hidden", url("missing").replace("//", "//user:secret@"),
             "could not download %s/sha256sums: HTTP status 404" % url("missing")),
            ("control characters", url("missing") + "/\x1b[2J", "/\ufffd[2J/sha256sums"),
            ("not a folder address", "ftp://127.0.0.1/x", "VESK_ARCHIVES must name an https://, http:// or "
             "file:// folder, not ftp://127.0.0.1/x"),
            ("no such folder", "file://" + os.path.join(self.root, "none"), "could not download file://"),
        ]
        for name, address, message in cases:
            with self.subTest(name):
                proc = self.vesk(["-c"], address)
                self.assertUntouched(self.before, proc, message)
                self.assertNotIn("secret", out(proc) + err(proc))
                self.assertNotIn("\x1b[2J", err(proc))

    def test_a_wrong_sum_or_a_bad_list_of_sums_is_refused(self):
        af.write_sums(self.folder, {"pages.de.zip": "0" * 64})
        proc = self.vesk(["-c"], LANG="de_DE.UTF-8")
        self.assertUntouched(self.before, proc, "pages.de.zip: its SHA-256 sum is ")
        with open(os.path.join(self.folder, "sha256sums"), "w") as f:
            f.write("garbage\n")
        proc = self.vesk(["-u"])
        self.assertUntouched(self.before, proc, "line 1 of sha256sums is not a sum")
        with open(os.path.join(self.folder, "sha256sums"), "w") as f:
            f.write("")
        proc = self.vesk(["-u"])
        self.assertUntouched(self.before, proc, "sha256sums: it names no pages.zip")

    def test_hostile_archives_are_refused_whole(self):
        tar = self.trees["pages"]["common/tar.md"]
        big = b"x" * ((1 << 20) + 1)
        zeros = b"\0" * ((1 << 20) - 1)
        cases = [
            ("climbs out", [("common/tar.md", tar), ("../escaped.md", tar)], "outside its folder: ../escaped.md"),
            ("climbs out deeper", [("common/../../escaped.md", tar)], "outside its folder: common/../../escaped.md"),
            ("absolute", [("/tmp/abs.md", tar)], "outside its folder: /tmp/abs.md"),
            ("symbolic link", [("common/tar.md", tar), (af.special("common/passwd.md", stat.S_IFLNK | 0o777),
                                                        b"/etc/passwd")], "holds a link: common/passwd.md"),
            ("device", [(af.special("common/dev.md", stat.S_IFCHR | 0o666), b"")],
             "a device or other special file: common/dev.md"),
            ("huge page", [("common/big.md", big)], "a page larger than 1.00 MiB: common/big.md"),
            ("bomb", [("common/p%d.md" % i, zeros) for i in range(130)], "more than 128.00 MiB of pages"),
            ("twice", [("common/tar.md", tar), ("common/tar.md", b"# tar\n")], "names a page twice: common/tar.md"),
            ("control characters in a name", [("common/\x1b]0;x\x07.md", tar), ("../\x1b[2J", tar)],
             "outside its folder: ../\ufffd[2J"),
            ("no pages", [("README.md", b"# read me\n")], "it holds no pages"),
            ("not a zip", None, "not a readable zip archive"),
        ]
        path = os.path.join(self.folder, "pages.zip")
        for name, entries, message in cases:
            with self.subTest(name):
                if entries is None:
                    with open(path, "wb") as f:
                        f.write(b"PK\3\4 this is no zip archive")
                else:
                    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
                        for entry, data in entries:
                            z.writestr(entry, data)
                af.write_sums(self.folder)
                proc = self.vesk(["-c"])
                self.assertUntouched(self.before, proc, "could not unpack %s/pages.zip: " % self.server.url())
                self.assertIn(message, err(proc))
                self.assertNotIn("\x1b", err(proc))
                self.assertFalse(os.path.exists(os.path.join(self.root, "escaped.md")))

    def test_an_archive_of_too_many_entries_is_refused(self):
        path = os.path.join(self.folder, "pages.zip")
        with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
            for i in range(100_000):
                z.writestr("common/p%d.txt" % i, b"")
        af.write_sums(self.folder)
        proc = self.vesk(["-c"], timeout=120)
        self.assertUntouched(self.before, proc, "it holds more than 50000 entries")

    def test_other_files_of_an_archive_are_passed_over(self):
        tar = self.trees["pages"]["common/tar.md"]
        af.write_zip(os.path.join(self.folder, "pages.zip"), [
            ("README.md", b"# not a page\n"), ("common/", b""), ("common/tar.md", tar),
            ("common/notes.txt", b"x"), ("common/deeper/x.md", tar), ("common/.hidden.md", tar),
            ("common/.md", tar)])
        af.write_sums(self.folder)
        self.fetched(["-c"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.repo, "pages"))), ["common"])
        self.assertEqual(os.listdir(os.path.join(self.repo, "pages", "common")), ["tar.md"])

    def test_a_write_that_fails_midway_leaves_the_pages(self):
        # A file size limit stands in for a full disk: the archive's
        # download is cut off by the failing write.
        english = dict(self.trees["pages"])
        english["common/noise.md"] = b"# noise\n\n> " + os.urandom(60000).hex().encode() + b"\n"
        self.republish("pages", english)

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (32768, 32768))

        proc = subprocess.run([fixture.BINARY, "-c"], env=fixture.clean_env(
            self.home, VESK_ARCHIVES=self.server.url()), capture_output=True, stdin=subprocess.DEVNULL,
            timeout=60 * SCALE, preexec_fn=limited, start_new_session=True)
        self.assertUntouched(self.before, proc, "could not download %s/pages.zip: file too large"
                             % self.server.url())

    def test_a_read_only_repository_directory_is_left_alone(self):
        english = dict(self.trees["pages"])
        english["common/zzz.md"] = b"# zzz\n\n> New.\n"
        self.republish("pages", english)
        os.chmod(self.repo, 0o555)
        for args in (["-u"], ["-c"]):
            with self.subTest(args[0]):
                proc = self.vesk(args)
                self.assertUntouched(self.before, proc, "could not update %s: " % self.repo)
                self.assertIn("read-only", err(proc))

    def test_a_stalled_download_is_given_up_and_a_signal_ends_the_run_cleanly(self):
        address = self.server.url("stall")
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(sig).name):
                self.server.stalled.clear()
                proc = subprocess.Popen([fixture.BINARY, "-c"], env=fixture.clean_env(
                    self.home, VESK_ARCHIVES=address), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    stdin=subprocess.DEVNULL, start_new_session=True)
                self.assertTrue(self.server.stalled.wait(30 * SCALE), "the download never began")
                time.sleep(0.2)
                os.kill(proc.pid, sig)
                proc.communicate(timeout=10 * SCALE)
                self.assertEqual(proc.returncode, -sig)
                self.assertEqual(self.snapshot(), self.before)
                self.assertEqual(self.leftovers(), [])

    @unittest.skipIf(os.environ.get("VESK_SKIP_SLOW") == "1", "takes 30 seconds")
    def test_a_download_that_gets_no_bytes_for_30_seconds_is_given_up(self):
        started = time.monotonic()
        proc = self.vesk(["-c"], self.server.url("stall"), timeout=120)
        self.assertUntouched(self.before, proc, "could not download %s/pages.zip: " % self.server.url("stall"))
        self.assertGreaterEqual(time.monotonic() - started, 29)


class KilledDuringTheSwap(ArchiveCase):
    """However late a run is killed, the next run finds either the old
    pages or the new ones, whole."""

    def test_kill_at_any_moment_leaves_old_or_new(self):
        self.first_run()
        old = self.snapshot_pages()
        english = dict(self.trees["pages"])
        for i in range(400):
            english["common/new%03d.md" % i] = b"# new\n\n> A new page.\n"
        self.republish("pages", english)
        new_names = sorted(english)
        seen = set()
        for attempt in range(12):
            proc = subprocess.Popen([fixture.BINARY, "-c"], env=fixture.clean_env(
                self.home, VESK_ARCHIVES="file://" + self.folder), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, start_new_session=True)
            time.sleep(0.004 * attempt)
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            # The next start tidies up what the killed run left.
            self.vesk(["-s", "tar"], VESK_ARCHIVES="file://" + self.folder)
            now = self.snapshot_pages()
            self.assertIn(now, (old, new_names), "attempt %d left a mix" % attempt)
            self.assertEqual(self.leftovers(), [], "attempt %d" % attempt)
            seen.add("new" if now == new_names else "old")
            if now == new_names:
                # Back to the old pages for the next attempt.
                self.republish("pages", af.default_trees()["pages"])
                self.fetched(["-c"], VESK_ARCHIVES="file://" + self.folder)
                self.republish("pages", english)

    def snapshot_pages(self):
        return sorted(os.path.relpath(os.path.join(d, n), os.path.join(self.repo, "pages"))
                      for d, _, files in os.walk(os.path.join(self.repo, "pages")) for n in files)


if __name__ == "__main__":
    unittest.main()
