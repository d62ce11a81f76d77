"""The command line as a user meets it: help and version, the parse errors,
arguments files, the hidden flags (man page, completion scripts), the
output width, and the environment errors. Every run gets a throwaway HOME
whose repository directory exists."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import fixture
import tmuxdriver

# The usage text at 80 columns, the same file the unit tests of the flags
# compare the parser's output with.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "usage-80.txt"),
          encoding="utf-8") as _f:
    USAGE_80 = _f.read()

VERSION = b"vesk++ version 1.0-alpha\n"
# A page run offers its list prompt next; with standard input not a
# terminal the prompt cannot switch it: status 1 and this error.
NO_TERMINAL = (1, b"inappropriate ioctl for device\n")


def page(name, desc="A test page."):
    return f"# {name}\n\n> {desc}\n\n- Run it:\n\n`{name} {{{{arg}}}}`\n"


# Page names the completion tests expect: common and linux, not osx.
PAGES = {
    "common/tar.md": page("tar", "Tar for tests."),
    "common/git-commit.md": page("git-commit", "Commit for tests."),
    "common/git-push.md": page("git-push"),
    "common/grep.md": page("grep"),
    "common/ip.md": page("ip"),
    "linux/ip.md": page("ip"),
    "linux/lsblk.md": page("lsblk"),
    "osx/pbcopy.md": page("pbcopy"),
}



class Tmux(tmuxdriver.Tmux):
    """An interactive shell with line editing (for Tab completion) in a
    private tmux server; the screen includes the history above it."""

    def __init__(self, env, width, height=40, shell=("bash", "--norc", "--noprofile")):
        super().__init__(list(shell), env=env, width=width, height=height, _wrap=False)

    def run(self, *args):
        return self.tmux(*args)

    def screen(self, history=True):
        """The screen and the history above it, lines the terminal wrapped joined."""
        return self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", "t")

    def wait_for(self, predicate, what):
        try:
            return super().wait_for(predicate, timeout=20)
        except AssertionError as e:
            raise AssertionError(f"timed out waiting for {what}: {e}") from None


class CliTest(unittest.TestCase):
    def setUp(self):
        self.home = fixture.make_home(pages=None, extra=PAGES)
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.scratch = tempfile.mkdtemp(prefix="vesk-cli-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)

    def vesk(self, *args, **env):
        env.setdefault("COLUMNS", "80")
        return fixture.run_vesk(list(args), self.home, **env)

    def write(self, name, data):
        path = os.path.join(self.scratch, name)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return path

    def assertOutcome(self, result, status, stdout=b"", stderr=b""):
        self.assertEqual((result.returncode, result.stdout, result.stderr), (status, stdout, stderr))

    # Help and version

    def test_version_on_standard_error(self):
        for args in (["-v"], ["--version"], ["tar", "-sv"], ["-v", "--bad"], ["-v", "@"], ["-h", "-v"]):
            with self.subTest(args=args):
                self.assertOutcome(self.vesk(*args), 0, stderr=VERSION)

    def test_help_on_standard_error(self):
        for args in (["-h"], ["--help"], ["-h", "grep"], ["grep", "--help"], ["-sh", "tar"]):
            with self.subTest(args=args):
                self.assertOutcome(self.vesk(*args), 0, stderr=USAGE_80.encode())

    def test_help_and_hidden_flags_touch_nothing(self):
        # A FIFO in place of the page: a lookup would block on it.
        fifo = os.path.join(fixture.repo_dir(self.home), "pages", "common", "grep.md")
        os.remove(fifo)
        os.mkfifo(fifo)
        before = fixture.tree(self.home)
        for args in (["-h", "grep"], ["grep", "--help-long"], ["--help-man", "grep"],
                     ["grep", "--completion-script-bash"], ["--completion-script-zsh", "grep"],
                     ["--completion-bash", "grep", ""], ["-v", "grep"]):
            for os_name in (None, "plan9"):
                with self.subTest(args=args, VESK_OS=os_name):
                    r = fixture.run_vesk(args, self.home, timeout=20, VESK_OS=os_name)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertNotIn(b"Operating system", r.stdout)
                    self.assertEqual(fixture.tree(self.home), before)

    def test_help_long_and_man_page(self):
        r = self.vesk("--help-long")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        text = r.stdout.decode()
        self.assertTrue(text.startswith("usage: vesk [<flags>] [<command>...]\n\nFlags:\n"))
        self.assertIn("      --completion-script-zsh   Generate completion script for ZSH.\n", text)
        self.assertNotIn("Environment Variables", text)

        if shutil.which("man") is None:
            self.skipTest("man is not installed")
        man = self.vesk("--help-man")
        self.assertEqual((man.returncode, man.stderr), (0, b""))
        shown = subprocess.run(["man", "-l", "-P", "cat", "-"], input=man.stdout,
                               capture_output=True, timeout=60,
                               env=fixture.clean_env(self.home, MANWIDTH="80", MAN_KEEP_FORMATTING=None))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stderr, b"")
        page_text = shown.stdout.decode()
        for part in ("VESK(1)", "NAME", "SYNOPSIS", "vesk [flags] [command...]", "OPTIONS",
                     "-c, --clear-cache", "Clear local repository then clone github.com/vesk-pages/vesk",
                     "-v, --version", "ARGUMENTS", "Name of the command. (e.g. vesk grep)",
                     "vesk++ version 1.0-alpha", "PAGES", "ENVIRONMENT", "VESK_LANGUAGE",
                     "FILES", "$XDG_CONFIG_HOME/vesk/pages", "~/.config/vesk/pages"):
            self.assertIn(part, page_text)
        self.assertNotIn("--help-man\n", page_text.replace("--help-man).", ""))

    # Parse errors

    def test_parse_errors(self):
        missing = os.path.join(self.scratch, 'no "such"\tfile')
        cases = [
            (["--x"], "unknown long flag '--x'"),
            (["tar", "--static=yes"], "unknown long flag '--static=yes'"),
            (["-x"], "unknown short flag '-x'"),
            (["-cx"], "unknown short flag '-x'"),
            (["--bad", "-v"], "unknown long flag '--bad'"),
            (["--bad", "-h"], "unknown long flag '--bad'"),
            (["@"], "expected @ file to expand arguments from"),
            (["@" + missing],
             'failed to open arguments file "' + self.scratch + '/no \\"such\\"\\tfile": no such file or directory'),
            (["@" + self.scratch], 'failed to read arguments from "' + self.scratch + '": is a directory'),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertOutcome(self.vesk(*args), 1,
                                   stderr=f"vesk: error: {message}, try --help\n".encode())

    def test_program_name_is_last_part_of_argv0(self):
        link = os.path.join(self.scratch, "other-name")
        os.symlink(os.path.abspath(fixture.BINARY), link)
        r = subprocess.run([link, "--x"], capture_output=True, env=fixture.clean_env(self.home), timeout=60)
        self.assertEqual((r.returncode, r.stderr), (1, b"other-name: error: unknown long flag '--x', try --help\n"))

    # Words

    def test_arguments_file_lines_are_words(self):
        both = self.write("words", "# the page\ngit\ncommit\n")
        r = self.vesk("@" + both)
        self.assertEqual((r.returncode, r.stderr), NO_TERMINAL)
        self.assertIn(b"Commit for tests.", r.stdout)

        skipped = self.write("skipped", "#git\nnosuch\n")
        r = self.vesk("@" + skipped)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"This page (nosuch) doesn't exist yet!", r.stderr)

        self.assertOutcome(self.vesk("@" + self.write("version", "-v\n--bad\n")), 0, stderr=VERSION)

    def test_no_negation_and_double_dash(self):
        plain = self.vesk("tar")
        self.assertEqual((plain.returncode, plain.stderr), NO_TERMINAL)
        self.assertIn(b"Tar for tests.", plain.stdout)
        for args in (["--no-static", "tar"], ["tar", "-s", "--no-static"], ["--no-random", "tar"]):
            with self.subTest(args=args):
                r = self.vesk(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, plain.stdout, plain.stderr))
        r = self.vesk("--", "-v")
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"This page (-v) doesn't exist yet!", r.stderr)

    # Output width

    def test_columns_decides_the_width(self):
        narrow = self.vesk("-h", COLUMNS="40").stderr.decode()
        self.assertIn(
            "  -h, --help         Show\n"
            "                     context-sensitive\n"
            "                     help (also try\n", narrow)
        for line in narrow.splitlines():
            if line.startswith("  -") or line.startswith("    "):
                self.assertTrue(len(line) <= 40 or " " not in line.strip(), line)
        # Not an integer: the terminal's width, and without one 80.
        for value in ("", "wide", "80px", " 40"):
            with self.subTest(COLUMNS=value):
                self.assertEqual(self.vesk("-h", COLUMNS=value).stderr.decode(), USAGE_80)
        self.assertEqual(self.vesk("-h", COLUMNS=None).stderr.decode(), USAGE_80)
        words = " ".join(USAGE_80.split())
        for value in ("1", "0", "-7", "21"):
            with self.subTest(COLUMNS=value):
                r = self.vesk("-h", COLUMNS=value)
                self.assertEqual(r.returncode, 0)
                text = r.stderr.decode()
                self.assertEqual(" ".join(text.split()), words)
                for line in text.splitlines():
                    if line.startswith("                     "):
                        self.assertEqual(len(line.split()), 1, line)

    # Completion

    def completion_path(self):
        """A PATH on which `vesk` is the binary under test."""
        bindir = os.path.join(self.scratch, "bin")
        os.makedirs(bindir, exist_ok=True)
        if not os.path.exists(os.path.join(bindir, "vesk")):
            os.symlink(os.path.abspath(fixture.BINARY), os.path.join(bindir, "vesk"))
        return bindir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")

    CASES = [
        ([""], ["git-commit", "git-push", "grep", "ip", "lsblk", "tar"]),
        (["g"], ["git-commit", "git-push", "grep"]),
        (["git", ""], ["commit", "push"]),
        (["-s", "git", "p"], ["push"]),
        (["l"], ["lsblk"]),
        (["pb"], []),
        (["-"], ["--help", "--clear-cache", "--update", "--static", "--random", "--version"]),
        (["--st"], ["--static"]),
        (["--no-r"], ["--no-random"]),
        (["--", "-"], []),
    ]

    def test_completion_bash_lists_candidates(self):
        for words, want in self.CASES:
            with self.subTest(words=words):
                r = self.vesk("--completion-bash", *words)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout.decode().splitlines(), want)

    def test_bash_script_completes(self):
        script = self.vesk("--completion-script-bash")
        self.assertEqual((script.returncode, script.stderr), (0, b""))
        path = self.write("vesk.bash", script.stdout)
        program = ["set -u", f"source {path}", "complete -p vesk"]
        for words, _ in self.CASES:
            quoted = " ".join("'" + w + "'" for w in ["vesk"] + words)
            program += [f"COMP_WORDS=({quoted}); COMP_CWORD={len(words)}; COMPREPLY=(stale)",
                        "_vesk_complete", "echo \"${#COMPREPLY[@]}:${COMPREPLY[*]}\""]
        r = subprocess.run(["bash", "--norc", "--noprofile", "-c", "\n".join(program)],
                           capture_output=True, timeout=60,
                           env=fixture.clean_env(self.home, PATH=self.completion_path()))
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        lines = r.stdout.decode().splitlines()
        self.assertIn("_vesk_complete", lines[0])
        self.assertEqual(lines[1:], [f"{len(want)}:{' '.join(want)}" for _, want in self.CASES])

    @unittest.skipIf(shutil.which("zsh") is None, "zsh is not installed")
    def test_zsh_script_completes(self):
        script = self.vesk("--completion-script-zsh")
        self.assertEqual((script.returncode, script.stderr), (0, b""))
        path = self.write("vesk.zsh", script.stdout)
        # compdef and compadd stand in for the completion system: compadd -a NAME prints NAME's elements.
        program = ["compdef() { print -r -- \"compdef $*\" }",
                   "compadd() { print -r -- \"${#${(P)2}}:${(P)2}\" }",
                   f"source {path}"]
        for words, _ in self.CASES:
            quoted = " ".join("'" + w + "'" for w in ["vesk"] + words)
            program += [f"words=({quoted}); CURRENT={len(words) + 1}", "_vesk_complete"]
        r = subprocess.run(["zsh", "-f", "-c", "\n".join(program)], capture_output=True, timeout=60,
                           env=fixture.clean_env(self.home, PATH=self.completion_path()))
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        lines = r.stdout.decode().splitlines()
        self.assertEqual(lines[0], "compdef _vesk_complete vesk")
        self.assertEqual(lines[1:], [f"{len(want)}:{' '.join(want)}" for _, want in self.CASES])


    # At a real terminal

    def tmux(self, width, shell=("bash", "--norc", "--noprofile")):
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        t = Tmux(fixture.clean_env(self.home, PATH=self.completion_path()), width, shell=shell)
        self.addCleanup(t.close)
        t.wait_for(lambda s: "$" in s or "#" in s, "the shell prompt")
        t.type("PS1='$ '; clear")
        t.keys("Enter")
        t.run("clear-history", "-t", "t")
        t.wait_for(lambda s: s.strip() == "$", "a clear screen")
        return t

    def test_terminal_width_without_columns(self):
        for width in (50, 23):
            with self.subTest(width=width):
                want = self.vesk("-h", COLUMNS=str(width)).stderr.decode()
                t = self.tmux(width)
                t.type("env -u COLUMNS vesk -h; echo rc=$?")
                t.keys("Enter")
                screen = t.wait_for(lambda s: "rc=0" in s, "the end of the usage text")
                lines = screen.splitlines()
                start = next(i for i, line in enumerate(lines) if line.startswith("usage: "))
                end = next(i for i, line in enumerate(lines) if line == "rc=0")
                self.assertEqual("\n".join(lines[start:end]) + "\n", want)
                t.type("COLUMNS=30 vesk -h 2>&1 | head -5; echo rc=$?")
                t.keys("Enter")
                screen = t.wait_for(lambda s: s.count("rc=0") == 2, "the second usage text")
                self.assertIn("  -h, --help         Show\n                     context-sensitive\n", screen)

    def test_bash_completion_at_the_prompt(self):
        t = self.tmux(80)
        t.type("source <(vesk --completion-script-bash); echo sourced")
        t.keys("Enter")
        t.wait_for(lambda s: [l.rstrip() for l in s.rstrip().splitlines()][-2:] == ["sourced", "$"],
                   "the prompt after sourcing")
        t.type("vesk git-c")
        t.keys("Tab")
        t.wait_for(lambda s: "$ vesk git-commit" in [l.rstrip() for l in s.splitlines()], "the completed page name")
        t.keys("C-u")
        t.type("vesk --no-st")
        t.keys("Tab")
        t.wait_for(lambda s: "$ vesk --no-static" in [l.rstrip() for l in s.splitlines()], "the completed flag")
        t.keys("C-u")
        # Nothing left to insert: the second Tab lists the candidates.
        t.type("vesk git-")
        t.keys("Tab", "Tab")
        screen = t.wait_for(lambda s: "git-push" in s, "the list of candidates")
        self.assertIn("git-commit", screen)
        self.assertNotIn("grep", screen)
        self.assertFalse(os.path.exists(os.path.join(self.home, ".local", "share", "vesk.old")))

    @unittest.skipIf(shutil.which("zsh") is None, "zsh is not installed")
    def test_zsh_completion_at_the_prompt(self):
        t = self.tmux(80, shell=("zsh", "-f"))
        t.type("autoload -U compinit; compinit -u; source <(vesk --completion-script-zsh); echo sourced")
        t.keys("Enter")
        t.wait_for(lambda s: [l.rstrip() for l in s.rstrip().splitlines()][-2:] == ["sourced", "$"],
                   "the prompt after sourcing")
        t.type("vesk git-c")
        t.keys("Tab")
        t.wait_for(lambda s: "$ vesk git-commit" in [l.rstrip() for l in s.splitlines()], "the completed page name")
        t.keys("C-u")
        t.type("vesk git p")
        t.keys("Tab")
        t.wait_for(lambda s: "$ vesk git push" in [l.rstrip() for l in s.splitlines()], "the second word")
        t.keys("C-u")
        t.type("vesk --no-ra")
        t.keys("Tab")
        t.wait_for(lambda s: "$ vesk --no-random" in [l.rstrip() for l in s.splitlines()], "the completed flag")

    # Environment

    def test_environment_errors(self):
        cases = [
            ({"VESK_LINESIZE": ""}, "VESK_LINESIZE", "LineSize", "", "int", "invalid syntax"),
            ({"VESK_LINESIZE": "12x"}, "VESK_LINESIZE", "LineSize", "12x", "int", "invalid syntax"),
            ({"VESK_LINESIZE": "0x8000000000000000"}, "VESK_LINESIZE", "LineSize", "0x8000000000000000",
             "int", "value out of range"),
            ({"VESK_DISABLECOLOR": "yes"}, "VESK_DISABLECOLOR", "DisableColor", "yes", "bool", "invalid syntax"),
        ]
        for env, var, field, value, kind, cause in cases:
            with self.subTest(env=env):
                r = self.vesk("tar", **env)
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                pattern = (re.escape(var) + ".*" + re.escape(field) + ".*'" + re.escape(value) + "'.*"
                           + re.escape(kind) + ".*" + re.escape(cause) + "\n$")
                self.assertRegex(r.stderr.decode(), pattern)
                self.assertEqual(r.stderr.count(b"\n"), 1)
        for env in ({"VESK_LINESIZE": "0x10"}, {"VESK_LINESIZE": "0b1_0"}, {"VESK_DISABLECOLOR": "True"}):
            with self.subTest(env=env):
                r = self.vesk("tar", **env)
                self.assertEqual((r.returncode, r.stderr), NO_TERMINAL)
                self.assertIn(b"Tar for tests.", r.stdout)
        # A negative size parses; the list then refuses it.
        r = self.vesk("tar", VESK_LINESIZE="-0b1_0")
        self.assertEqual((r.returncode, r.stderr),
                         (1, b"could not create list: list size -2 must be greater than 0\n"))
        self.assertIn(b"Tar for tests.", r.stdout)
        # Help never reads the settings.
        self.assertOutcome(self.vesk("-h", VESK_LINESIZE=""), 0, stderr=USAGE_80.encode())


if __name__ == "__main__":
    unittest.main()
