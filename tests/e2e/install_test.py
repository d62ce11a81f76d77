"""`cmake --install` of the build tree into a temporary prefix, and the
installed files at work as a user meets them: the program runs, `man -l`
shows the page and `whatis` finds its description, and bash and zsh at a
real terminal complete flags and page names through the installed
completion files, without cloning anything."""

import gzip
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

import fixture
import gitfixture as gf
import tmuxdriver

BUILD_DIR = os.environ.get("VESK_BUILD_DIR", os.path.join(fixture.SOURCE_DIR, "build"))

# Every file the install puts under the prefix: no tests, benchmarks or
# fuzz targets.
INSTALLED = {
    "bin/vesk",
    "share/man/man1/vesk.1.gz",
    "share/bash-completion/completions/vesk",
    "share/zsh/vendor-completions/_vesk",
    "share/vesk/vesk.bash",
    "share/vesk/vesk.zsh",
    "share/vesk/vesk.fish",
}
SUMMARY = "interactive terminal client for community command-summary pages"


def page(name, desc):
    return f"# {name}\n\n> {desc}\n\n- Run it:\n\n`{name} {{{{arg}}}}`\n"


PAGES = {
    "common/tar.md": page("tar", "Tar for install tests."),
    "common/tail.md": page("tail", "Tail for install tests."),
    "common/grep.md": page("grep", "Grep for install tests."),
}


def files_below(root):
    out = set()
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            out.add(os.path.relpath(os.path.join(dirpath, name), root))
    return out


def has_debug_info(path):
    r = subprocess.run(["readelf", "-S", "-W", path], capture_output=True, check=True)
    return b".debug_info" in r.stdout


class Terminal(tmuxdriver.Tmux):
    """An interactive shell with line editing in a private tmux server."""

    def __init__(self, shell, env):
        super().__init__(list(shell), env=env, width=100, height=30, _wrap=False)

    def lines(self):
        return [line.rstrip() for line in self.screen().splitlines()]

    def wait_line(self, want, what):
        try:
            self.wait_for(lambda s: want in [line.rstrip() for line in s.splitlines()], timeout=20)
        except AssertionError as e:
            raise AssertionError(f"timed out waiting for {what} ({want!r}): {e}") from None

    def command(self, text):
        """Types a command line that ends by printing "done", and waits for it."""
        self.type(text + "; echo done")
        self.keys("Enter")
        self.wait_line("done", text)
        self.type("clear")
        self.keys("Enter")
        self.wait_for(lambda s: s.strip() == "$", timeout=20)

    def complete(self, typed, want):
        """Types typed, a Tab, and waits for the line to read want."""
        self.type(typed)
        self.keys("Tab")
        self.wait_line("$ " + want, f"the completion of {typed!r}")
        self.keys("C-u")
        self.wait_for(lambda s: s.strip() == "$", timeout=20)


@unittest.skipUnless(os.path.exists(os.path.join(BUILD_DIR, "cmake_install.cmake")),
                     "no build tree with install rules")
class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="vesk-prefix-")
        r = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix],
                           capture_output=True, timeout=120)
        if r.returncode != 0:
            shutil.rmtree(cls.prefix, ignore_errors=True)
            raise AssertionError("cmake --install failed: " + r.stdout.decode() + r.stderr.decode())
        cls.vesk = os.path.join(cls.prefix, "bin", "vesk")
        # A page repository on this machine: a clone that anything started
        # would succeed and leave a .git directory in HOME's clone.
        cls.upstream_root = tempfile.mkdtemp(prefix="vesk-upstream-")
        cls.upstream = gf.make_page_repo(os.path.join(cls.upstream_root, "pages-up"), pages=None,
                                         extra={"pages/common/cloned.md": page("cloned", "Cloned.")})

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)
        shutil.rmtree(cls.upstream_root, ignore_errors=True)

    def setUp(self):
        self.home = fixture.make_home(pages=None, extra=PAGES)
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)

    def env(self, **extra):
        """The installed bin first in PATH, a test HOME, and a clone address
        of a repository on this machine: no network, and a clone that
        anything started would show in HOME (an address that cannot be
        cloned would leave HOME as it was)."""
        path = os.path.join(self.prefix, "bin") + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        return fixture.clean_env(self.home, PATH=path, VESK_REPOSITORY=self.upstream, **extra)

    def test_installs_exactly_the_program_page_and_completions(self):
        self.assertEqual(files_below(self.prefix) - {"share/man/index.db"}, INSTALLED)
        mode = os.stat(self.vesk).st_mode
        self.assertTrue(mode & stat.S_IXOTH, oct(mode))
        self.assertFalse(has_debug_info(self.vesk), "the installed program keeps its debug information")

    def test_installed_widget_scripts_are_those_of_the_program(self):
        for shell in ("bash", "zsh", "fish"):
            with self.subTest(shell=shell):
                r = subprocess.run([self.vesk, "--init-" + shell], capture_output=True,
                                   env=self.env(), timeout=60)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                with open(os.path.join(self.prefix, "share", "vesk", "vesk." + shell), "rb") as f:
                    self.assertEqual(f.read(), r.stdout)

    def test_installed_program_runs(self):
        r = subprocess.run([self.vesk, "--version"], capture_output=True, env=self.env(), timeout=60)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b"vesk++ version 1.0-alpha\n"))
        # The page lookup, without a terminal: the page's description comes first.
        r = subprocess.run(["vesk", "tar"], capture_output=True, env=self.env(), timeout=60,
                           start_new_session=True)
        self.assertTrue(r.stdout.startswith(b"Tar for install tests.\n"), r)

    @unittest.skipIf(shutil.which("man") is None or shutil.which("mandb") is None, "man-db is not installed")
    def test_man_page_renders_and_whatis_finds_it(self):
        page_path = os.path.join(self.prefix, "share", "man", "man1", "vesk.1.gz")
        with gzip.open(page_path) as f:
            roff = f.read().decode()
        self.assertIn(".SH NAME\nvesk \\- " + SUMMARY.replace("-", "\\-") + "\n.SH", roff)

        env = self.env(MANWIDTH="100", MAN_KEEP_FORMATTING=None, MANPATH=os.path.join(self.prefix, "share", "man"))
        shown = subprocess.run(["man", "-l", "-P", "cat", page_path], capture_output=True, env=env, timeout=60)
        self.assertEqual((shown.returncode, shown.stderr), (0, b""))
        text = shown.stdout.decode()
        for part in ("VESK(1)", "NAME\n       vesk - " + SUMMARY + "\n", "SYNOPSIS", "-s, --static",
                     "vesk++ version 1.0-alpha"):
            self.assertIn(part, text)

        # whatis and apropos read an index that mandb builds; for a manual
        # directory of no system configuration it lives in that directory.
        r = subprocess.run(["mandb", "-u", "-q", env["MANPATH"]], capture_output=True, env=env, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        for argv in (["whatis", "-l", "vesk"], ["apropos", "-l", "command-summary"]):
            with self.subTest(argv=argv):
                r = subprocess.run(argv, capture_output=True, env=env, timeout=60)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout.decode().split(), ["vesk", "(1)", "-"] + SUMMARY.split())

    # At a terminal

    def terminal(self, shell, **env):
        if shutil.which("tmux") is None or shutil.which(shell[0]) is None:
            self.skipTest(f"tmux or {shell[0]} is not installed")
        t = Terminal(shell, self.env(**env))
        self.addCleanup(t.close)
        t.wait_for(lambda s: s.strip() != "", timeout=20)
        t.command("PS1='$ '")
        return t

    def assertClonedNothing(self, before):
        self.assertEqual(fixture.tree(self.home, times=False), before)

    def check_completes(self, t):
        t.type(f'[ "$(command -v vesk)" = {self.vesk} ] && echo installed-first')
        t.keys("Enter")
        t.wait_line("installed-first", "the installed vesk first in PATH")
        t.command("clear")
        t.complete("vesk --cl", "vesk --clear-cache")
        t.complete("vesk --no-st", "vesk --no-static")
        t.complete("vesk tai", "vesk tail")
        t.complete("vesk -s gr", "vesk -s grep")

    def test_bash_completes_through_the_installed_file(self):
        before = fixture.tree(self.home, times=False)
        t = self.terminal(("bash", "--norc", "--noprofile"))
        t.command("source " + os.path.join(self.prefix, "share", "bash-completion", "completions", "vesk"))
        self.check_completes(t)
        t.type("vesk -s tail; echo status=$?")
        t.keys("Enter")
        t.wait_line("status=0", "the end of the static page")
        self.assertIn("Tail for install tests.", t.screen())
        self.assertClonedNothing(before)

    @unittest.skipUnless(os.path.exists("/usr/share/bash-completion/bash_completion"),
                         "bash-completion is not installed")
    def test_bash_completion_finds_the_installed_file_on_demand(self):
        # bash-completion looks for a command's file in $XDG_DATA_DIRS.
        before = fixture.tree(self.home, times=False)
        t = self.terminal(("bash", "--norc", "--noprofile"),
                          XDG_DATA_DIRS=os.path.join(self.prefix, "share") + ":/usr/share")
        t.command("source /usr/share/bash-completion/bash_completion")
        self.check_completes(t)
        self.assertClonedNothing(before)

    def test_zsh_completes_through_the_installed_function(self):
        before = fixture.tree(self.home, times=False)
        t = self.terminal(("zsh", "-f"))
        functions = os.path.join(self.prefix, "share", "zsh", "vendor-completions")
        # -D: no dump file in HOME.
        t.command(f"fpath=({functions} $fpath); autoload -U compinit; compinit -u -D")
        self.check_completes(t)
        self.assertClonedNothing(before)


if __name__ == "__main__":
    unittest.main()
