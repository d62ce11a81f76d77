"""The Debian package: `cpack -G DEB` from the build tree into a temporary
directory, then the package's control fields and files, unpacked with
`dpkg-deb -x` (the package is never installed into the machine). A build
tree with sanitizers makes no package; there the test is skipped."""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import fixture

BUILD_DIR = os.environ.get("VESK_BUILD_DIR", os.path.join(fixture.SOURCE_DIR, "build"))

FILES = {
    "./usr/bin/vesk",
    "./usr/share/man/man1/vesk.1.gz",
    "./usr/share/bash-completion/completions/vesk",
    "./usr/share/zsh/vendor-completions/_vesk",
    "./usr/share/vesk/vesk.bash",
    "./usr/share/vesk/vesk.zsh",
    "./usr/share/vesk/vesk.fish",
}


def cache_value(name):
    try:
        with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split("=", 1)[1].strip()
    except FileNotFoundError:
        pass
    return None


def sanitized_tree():
    return (cache_value("VESK_SANITIZE") or "OFF").upper() in ("ON", "1", "TRUE", "YES")


def tools_missing():
    return [t for t in ("cpack", "dpkg-deb", "dpkg-shlibdeps", "readelf") if shutil.which(t) is None]


def run(argv, **kw):
    r = subprocess.run(argv, capture_output=True, timeout=300, **kw)
    if r.returncode != 0:
        raise AssertionError(f"{argv} failed ({r.returncode}): {r.stdout.decode()}{r.stderr.decode()}")
    return r.stdout.decode()


def depends_names(field):
    """Package names of a Depends field: "a (>= 1), b | c" gives {"a", "b", "c"}."""
    names = set()
    for entry in field.split(","):
        for alternative in entry.split("|"):
            names.add(alternative.strip().split(" ")[0].split(":")[0])
    return names


def libgit2_package(binary):
    """The Debian package holding the libgit2 soname that binary opens."""
    with open(binary, "rb") as f:
        sonames = set(re.findall(rb"libgit2\.so\.[0-9][0-9.]*", f.read()))
    assert len(sonames) == 1, sonames
    soname = sonames.pop().decode()
    cache = run(["/sbin/ldconfig", "-p"] if os.path.exists("/sbin/ldconfig") else ["ldconfig", "-p"])
    paths = [line.split(" => ")[1] for line in cache.splitlines() if line.strip().startswith(soname + " ")]
    assert paths, f"{soname} is not in the loader cache"
    owner = run(["dpkg-query", "-S", os.path.realpath(paths[0])]).split(":")[0]
    return soname, owner


@unittest.skipIf(sanitized_tree(), "a build tree with sanitizers makes no package")
@unittest.skipIf(tools_missing(), f"missing: {' '.join(tools_missing())}")
@unittest.skipUnless(os.path.exists(os.path.join(BUILD_DIR, "CMakeCache.txt")), "no build tree")
class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="vesk-package-")
        try:
            # -B keeps CPack's staging and its output out of the build tree.
            run(["cpack", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-G", "DEB",
                 "-B", cls.out])
        except BaseException:
            shutil.rmtree(cls.out, ignore_errors=True)
            raise
        cls.debs = [n for n in os.listdir(cls.out) if n.endswith(".deb")]
        cls.deb = os.path.join(cls.out, cls.debs[0]) if len(cls.debs) == 1 else None

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def setUp(self):
        if self.deb is None:
            self.fail(f"cpack made {self.debs}, not one package")

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).strip()

    def unpacked(self):
        root = tempfile.mkdtemp(prefix="vesk-unpacked-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        run(["dpkg-deb", "-x", self.deb, root])
        return root

    def test_file_name_and_version(self):
        arch = run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(self.debs, [f"vesk_1.0~alpha-1_{arch}.deb"])
        self.assertEqual((self.field("Package"), self.field("Version"), self.field("Architecture")),
                         ("vesk", "1.0~alpha-1", arch))

    def test_files(self):
        listing = run(["dpkg-deb", "-c", self.deb]).splitlines()
        files = {line.split()[-1] for line in listing if line.startswith("-")}
        self.assertEqual(files, FILES)
        modes = {line.split()[-1]: line.split()[0] for line in listing}
        self.assertEqual(modes["./usr/bin/vesk"], "-rwxr-xr-x")
        self.assertEqual(modes["./usr/share/man/man1/vesk.1.gz"], "-rw-r--r--")

    def test_depends_on_libc_and_the_libgit2_the_program_opens(self):
        depends = self.field("Depends")
        names = depends_names(depends)
        self.assertIn("libc6", names, depends)
        self.assertRegex(depends, r"libc6 \(>= [0-9.]+\)")
        binary = os.path.join(self.unpacked(), "usr", "bin", "vesk")
        soname, package = libgit2_package(binary)
        self.assertIn(package, names, f"{soname} is in {package}; Depends: {depends}")

    def test_unpacked_program_runs(self):
        root = self.unpacked()
        binary = os.path.join(root, "usr", "bin", "vesk")
        r = subprocess.run([binary, "--version"], capture_output=True, timeout=60)
        self.assertEqual((r.returncode, r.stderr), (0, b"vesk++ version 1.0-alpha\n"))
        # The Debian version is the program's with "~" before the pre-release part.
        upstream = self.field("Version").rsplit("-", 1)[0]
        self.assertEqual(upstream.replace("~", "-"), r.stderr.decode().split()[-1])
        sections = run(["readelf", "-S", "-W", binary])
        self.assertNotIn(".debug_info", sections)
        with fixture.TempHome() as home:
            r = subprocess.run([binary, "no-such-page"], capture_output=True, timeout=60,
                               env=fixture.clean_env(home))
        # The not-found message ends with the page project's web address.
        self.assertEqual(r.returncode, 1)
        self.assertEqual(self.field("Homepage"), r.stderr.decode().rstrip("\n").rsplit(" ", 1)[-1])

    def test_description_and_maintainer(self):
        description = run(["dpkg-deb", "-f", self.deb, "Description"]).splitlines()
        summary = description[0]
        # The same sentence as the man page's NAME line, which whatis shows.
        with gzip.open(os.path.join(self.unpacked(), "usr", "share", "man", "man1", "vesk.1.gz")) as f:
            roff = f.read().decode()
        name_line = roff.split(".SH NAME\n", 1)[1].split("\n", 1)[0]
        self.assertEqual(name_line.replace("\\-", "-"), "vesk - " + summary)
        self.assertGreaterEqual(len(description), 3, description)
        for line in description[1:]:
            self.assertTrue(line.startswith(" ") and len(line) <= 80, line)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
        self.assertEqual(self.field("Section"), "utils")


if __name__ == "__main__":
    unittest.main()
