"""Pages in the user's language, the user's own pages, pages of other
platforms and names in any case, with the built binary: at a real terminal
where a person sees them, and against a real clone for -u and -c."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture  # noqa: E402
import gitfixture as gf  # noqa: E402
from tmuxdriver import Tmux  # noqa: E402

SCALE = float(os.environ.get("VESK_TEST_TIMEOUT_SCALE", "1"))


def page(name, desc, tip, cmd):
    return "# %s\n\n> %s\n\n- %s:\n\n`%s`\n" % (name, desc, tip, cmd)


# Below the clone's pages/ folder: translations sit beside it.
TRANSLATIONS = {
    "../pages.de/common/tar.md": page("tar", "Archivierungswerkzeug.", "Ein Archiv entpacken",
                                      "tar -xf {{archiv.tar}}"),
    "../pages.de/linux/free.md": page("free", "Freien Speicher anzeigen.", "Speicher in Megabyte",
                                      "free -m"),
    "../pages.pt_BR/common/tar.md": page("tar", "Utilitário de arquivamento.", "Extrair um arquivo",
                                         "tar -xf {{arquivo.tar}}"),
    "osx/brew.md": page("brew", "Package manager for macOS.", "Install a formula",
                        "brew install {{formula}}"),
}

NOT_FOUND = (b"could not read page: This page (%s) doesn't exist yet!\n"
             b"Submit new pages here: https://github.com/vesk-pages/vesk\n")


def own_dir(home):
    return os.path.join(home, ".config", "vesk", "pages")


def write_own(home, rel, content):
    gf.write(os.path.join(own_dir(home), rel), content)


class LanguagesAtATerminal(unittest.TestCase):
    def setUp(self):
        ctx = fixture.TempHome(extra=TRANSLATIONS)
        self.home = ctx.__enter__()
        self.addCleanup(ctx.__exit__, None, None, None)
        write_own(self.home, "common/mine.md", page("mine", "My own notes.", "Say hello", "echo {{hello}}"))
        write_own(self.home, "common/ls.md", page("ls", "My own ls.", "List everything", "ls -la"))

    def shell(self, **env):
        t = Tmux.shell(env=fixture.clean_env(self.home, **env), width=100, height=40, cwd=self.home)
        self.addCleanup(t.close)
        return t

    def static(self, t, *words):
        t.run_in_shell([fixture.BINARY, "-s"] + list(words))
        status = t.wait_shell_status(timeout=10 * SCALE)
        return status, [line.rstrip() for line in t.lines(history=True)]

    def test_static_page_in_the_language_of_the_locale(self):
        # LC_ALL stays C.UTF-8 for the terminal; the language comes from LANG.
        cases = [
            ({"LANG": "de_DE.UTF-8"}, "Archivierungswerkzeug.", "  tar -xf archiv.tar"),
            ({"LANGUAGE": "fr:de"}, "Archivierungswerkzeug.", "  tar -xf archiv.tar"),
            ({"LANG": "pt_BR.UTF-8"}, "Utilitário de arquivamento.", "  tar -xf arquivo.tar"),
            ({"LANG": "pt_PT.UTF-8"}, "Archiving utility.", "  tar -cf target.tar file1 file2"),
            ({"VESK_LANGUAGE": "pt_BR", "LANG": "de_DE.UTF-8"}, "Utilitário de arquivamento.",
             "  tar -xf arquivo.tar"),
            ({}, "Archiving utility.", "  tar -cf target.tar file1 file2"),
        ]
        for env, desc, cmd in cases:
            with self.subTest(env=env):
                t = self.shell(**env)
                status, lines = self.static(t, "tar")
                self.assertEqual(status, 0, lines)
                self.assertIn(desc, lines)
                self.assertIn(cmd, lines)

    def test_english_for_a_page_without_translation_and_the_own_page_first(self):
        t = self.shell(LANG="de_DE.UTF-8")
        status, lines = self.static(t, "grep")
        self.assertEqual(status, 0, lines)
        self.assertIn("Find patterns in files using regular expressions.", lines)
        status, lines = self.static(t, "free")
        self.assertEqual(status, 0, lines)
        self.assertIn("Freien Speicher anzeigen.", lines)
        for word, desc in (("mine", "My own notes."), ("ls", "My own ls.")):
            status, lines = self.static(t, word)
            self.assertEqual(status, 0, lines)
            self.assertIn(desc, lines)

    def test_page_of_another_platform_with_its_note(self):
        t = self.shell()
        t.run_in_shell([fixture.BINARY, "brew"])
        screen = t.wait_for("<ctrl-c> to exit", timeout=10 * SCALE)
        lines = [line.rstrip() for line in screen.splitlines()]
        note = lines.index("This page (brew) is for osx, not for linux.")
        self.assertEqual(lines[note + 1], "Package manager for macOS.")
        self.assertIn("  brew install formula", lines)
        t.keys("C-c")
        self.assertEqual(t.wait_shell_status(timeout=10 * SCALE), 0)

    def test_capitals_find_the_lower_case_page(self):
        t = self.shell()
        status, lines = self.static(t, "GIT", "Commit")
        self.assertEqual(status, 0, lines)
        self.assertIn("Commit files to the repository.", lines)
        status, lines = self.static(t, "Tar")
        self.assertEqual(status, 0, lines)
        self.assertIn("Archiving utility.", lines)

    def test_all_tips_show_each_name_once_in_the_best_language(self):
        # The German tar tip is there, the English ones of tar are not; the
        # own ls replaces the clone's, the German free the English one.
        cases = [
            ("Ein Archiv entpacken", True),
            ("Create a gzipped archive from a directory", False),
            ("List everything", True),
            ("Speicher in Megabyte", True),
            ("Display memory in human-readable units", False),
        ]
        for pattern, found in cases:
            with self.subTest(pattern=pattern):
                t = self.shell(LANG="de_DE.UTF-8")
                t.run_in_shell([fixture.BINARY])
                t.wait_for("<ctrl-c> to exit", timeout=10 * SCALE)
                t.keys("/")
                t.type(pattern)
                # Found: on the search line and as a tip; else "Not found.".
                if found:
                    screen = t.wait_for(lambda s: s.count(pattern) >= 2, timeout=10 * SCALE)
                    self.assertNotIn("Not found.", screen)
                else:
                    t.wait_for("Not found.", timeout=10 * SCALE)
                t.keys("C-c")
                self.assertEqual(t.wait_shell_status(timeout=10 * SCALE), 0)


class LanguagesWithoutATerminal(unittest.TestCase):
    def setUp(self):
        ctx = fixture.TempHome(extra=TRANSLATIONS)
        self.home = ctx.__enter__()
        self.addCleanup(ctx.__exit__, None, None, None)

    def test_a_missing_page_keeps_its_message(self):
        for env in ({}, {"LANG": "de_DE.UTF-8"}, {"VESK_LANGUAGE": "pt_BR"}):
            with self.subTest(env=env):
                r = fixture.run_vesk(["Nope"], self.home, **env)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", NOT_FOUND % b"Nope"))

    def test_hostile_own_pages_folder(self):
        own = own_dir(self.home)
        common = os.path.join(own, "common")
        os.makedirs(common)
        outside = os.path.join(self.home, "outside.md")
        gf.write(outside, page("out", "Outside.", "Tip", "out"))
        os.symlink("/dev/zero", os.path.join(common, "zero.md"))
        os.mkfifo(os.path.join(common, "fifo.md"))
        os.symlink("loop.md", os.path.join(common, "loop.md"))
        os.symlink(outside, os.path.join(common, "out.md"))
        os.symlink("/dev/zero", os.path.join(common, "tar.md"))
        write_own(self.home, "common/\x1b[2Jevil.md",
                  page("evil", "Clears \x1b[2J the screen.", "Tip", "evil"))
        # Each is passed over with a note naming it; a name found nowhere
        # else keeps the not-found message after the note.
        cases = [(b"zero", b"it is a device"), (b"fifo", b"it is a FIFO"),
                 (b"loop", b"its links form a loop"),
                 (b"out", b"it is a link to a file outside its folder")]
        for name, why in cases:
            with self.subTest(name=name):
                r = fixture.run_vesk([name.decode()], self.home, timeout=30 * SCALE)
                note = b"skipped the page %s/%s.md: %s\n" % (common.encode(), name, why)
                self.assertEqual((r.returncode, r.stderr), (1, note + NOT_FOUND % name))
        # The clone's tar is shown, after the note on the own one.
        r = fixture.run_vesk(["tar"], self.home, timeout=30 * SCALE)
        self.assertTrue(r.stdout.startswith(b"Archiving utility.\n"), r.stdout)
        self.assertTrue(r.stderr.startswith(
            b"skipped the page %s/tar.md: it is a device\n" % common.encode()), r.stderr)
        # A name in the own folder's name shown safely in the note.
        os.mkfifo(os.path.join(common, "\x1b[1mbold.md"))
        r = fixture.run_vesk(["\x1b[1mbold"], self.home, timeout=30 * SCALE)
        self.assertIn(b"skipped the page %s/\xef\xbf\xbd[1mbold.md: it is a FIFO\n" % common.encode(),
                      r.stderr)
        r = fixture.run_vesk(["\x1b[2Jevil"], self.home, timeout=30 * SCALE)
        self.assertEqual(r.stdout, "Clears \ufffd[2J the screen.\n".encode())
        r = fixture.run_vesk([], self.home, timeout=30 * SCALE)
        self.assertEqual((r.returncode, r.stderr), (1, b"inappropriate ioctl for device\n"))

    def completions(self, *words, **env):
        r = fixture.run_vesk(["--completion-bash"] + list(words), self.home, **env)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        return r.stdout.decode().splitlines()

    def test_completion_lists_own_pages_and_the_chosen_languages_once(self):
        write_own(self.home, "common/mine.md", page("mine", "d", "t", "mine"))
        write_own(self.home, "common/tar.md", page("tar", "d", "t", "tar"))
        write_own(self.home, "linux/my-tool.md", page("my-tool", "d", "t", "my-tool"))
        gf.write(os.path.join(fixture.repo_dir(self.home), "pages.de", "common", "nur-deutsch.md"),
                 page("nur-deutsch", "d", "t", "x"))
        gf.write(os.path.join(fixture.repo_dir(self.home), "pages.fr", "common", "seul.md"),
                 page("seul", "d", "t", "x"))
        self.assertEqual(self.completions("m"), ["mine", "my-tool"])
        self.assertEqual(self.completions("t"), ["tar"])
        self.assertEqual(self.completions("n"), [])
        self.assertEqual(self.completions("n", LANG="de_DE.UTF-8"), ["nur-deutsch"])
        self.assertEqual(self.completions("my", ""), ["tool"])
        self.assertEqual(self.completions("s", LANG="de_DE.UTF-8"), ["sort"])
        everything = self.completions("", LANG="de_DE.UTF-8")
        self.assertEqual(len(everything), len(set(everything)))
        self.assertIn("free", everything)

    def test_completion_at_the_prompt_offers_own_pages(self):
        write_own(self.home, "common/mine-only.md", page("mine-only", "d", "t", "mine"))
        gf.write(os.path.join(fixture.repo_dir(self.home), "pages.de", "common", "nur-deutsch.md"),
                 page("nur-deutsch", "d", "t", "x"))
        bindir = os.path.join(self.home, "bin")
        os.makedirs(bindir)
        os.symlink(os.path.abspath(fixture.BINARY), os.path.join(bindir, "vesk"))
        shells = [(["bash", "--norc", "--noprofile"], "source <(vesk --completion-script-bash)")]
        if shutil.which("zsh") is not None:
            shells.append((["zsh", "-f"],
                           "autoload -U compinit; compinit -u; source <(vesk --completion-script-zsh)"))
        for shell, load in shells:
            with self.subTest(shell=shell[0]):
                env = fixture.clean_env(self.home, LANG="de_DE.UTF-8",
                                        PATH=bindir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
                t = Tmux(shell, env=env, width=80, height=20, _wrap=False)
                self.addCleanup(t.close)
                t.wait_for(lambda s: s.strip() != "", 10 * SCALE)
                t.type("PS1='$ '; " + load + "; echo sourced")
                t.keys("Enter")
                t.wait_for(lambda s: [l.rstrip() for l in s.rstrip().splitlines()][-2:] == ["sourced", "$"],
                           10 * SCALE)
                for typed, completed in (("vesk mine-", "$ vesk mine-only"), ("vesk nur-", "$ vesk nur-deutsch")):
                    t.type(typed)
                    t.keys("Tab")
                    t.wait_for(lambda s: completed in [l.rstrip() for l in s.splitlines()], 10 * SCALE)
                    t.keys("C-u")


class OwnPagesAndTheClone(unittest.TestCase):
    """-u and -c rework the clone only; the own pages stay as they are."""

    def setUp(self):
        self._tmp = gf.TempDir()
        self.root = self._tmp.path
        self.addCleanup(self._tmp.__exit__, None, None, None)
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.upstream = gf.make_page_repo(os.path.join(self.root, "pages-up"))

    def vesk(self, args, **env):
        env.setdefault("VESK_REPOSITORY", "file://" + self.upstream)
        return fixture.run_vesk(args, self.home, timeout=120 * SCALE, **env)

    def test_update_and_clear_cache_leave_own_pages_alone(self):
        for env, own in (({}, own_dir(self.home)),
                         ({"XDG_CONFIG_HOME": os.path.join(self.home, "cfg")},
                          os.path.join(self.home, "cfg", "vesk", "pages"))):
            with self.subTest(env=env):
                gf.write(os.path.join(own, "common", "mine.md"), page("mine", "Mine.", "t", "mine"))
                gf.write(os.path.join(own, "common", "tar.md"), page("tar", "My tar.", "t", "tar"))
                before = fixture.tree(own)
                r = self.vesk([], **env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(b"Successfully cloned into: ", r.stdout)
                gf.add_page(self.upstream, "newpage" + str(len(env)), "New.")
                for args in (["-u"], ["-c"], ["-cu"]):
                    r = self.vesk(args, **env)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(fixture.tree(own), before, args)
                r = self.vesk(["tar"], **env)
                self.assertTrue(r.stdout.startswith(b"My tar.\n"), r.stdout)
                shutil.rmtree(fixture.repo_dir(self.home))


if __name__ == "__main__":
    unittest.main()
