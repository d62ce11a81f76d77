#!/usr/bin/env python3
"""Pages from archives, over a server on 127.0.0.1 serving a pages.zip made
from a folder of pages (the argument; for instance a half of the real
English pages), with its sha256sums:

- first run to the first frame of `vesk tar` (a pseudo-terminal, the list's
  information line seen) against `curl` of the archive plus `unzip -q` into
  a folder, the runs interleaved;
- the disk the unpacked pages take in the repository directory against the
  same pages unpacked by unzip (allocated blocks, folders included);
- `vesk -u` when nothing changed (one request for sha256sums).

Prints medians and minimums and the ratios. Pin it to two cores with
`taskset -c 0,1` to measure a two-core machine.

    python3 bench/archive_bench.py PAGES_FOLDER [--binary VESK] [--rounds N] [--page NAME]
"""

import argparse
import hashlib
import http.server
import os
import pty
import re
import select
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time
import zipfile

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
FIRST_FRAME = b"<ctrl-c> to exit"
ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def make_archive(pages, folder):
    path = os.path.join(folder, "pages.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for dirpath, _, files in os.walk(pages):
            for name in sorted(files):
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, pages)
                if "/" in rel and rel.endswith(".md"):
                    z.write(full, rel)
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(os.path.join(folder, "sha256sums"), "w") as f:
        f.write("%s  pages.zip\n" % digest)
    return path


def disk(root):
    total = os.lstat(root).st_blocks
    for dirpath, dirs, files in os.walk(root):
        for name in dirs + files:
            total += os.lstat(os.path.join(dirpath, name)).st_blocks
    return total * 512


def first_frame(binary, home, url, page):
    """Seconds from the start of `vesk PAGE` with no pages to its first
    frame."""
    env = {"HOME": home, "TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin",
           "VESK_ARCHIVES": url, "COLUMNS": "100", "LINES": "40"}
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(binary, [binary, page], env)
    seen = b""
    try:
        while FIRST_FRAME not in ESCAPE.sub(b"", seen):
            ready, _, _ = select.select([fd], [], [], 30)
            if not ready:
                raise RuntimeError("no first frame: %r" % seen[-500:])
            try:
                seen += os.read(fd, 65536)
            except OSError:
                raise RuntimeError("vesk ended before its first frame: %r" % seen[-500:])
        took = time.perf_counter() - start
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
    return took


def floor(url, work):
    out = os.path.join(work, "unzipped")
    shutil.rmtree(out, ignore_errors=True)
    archive = os.path.join(work, "pages.zip")
    start = time.perf_counter()
    subprocess.run(["curl", "-s", "-f", "-o", archive, url + "/pages.zip"], check=True)
    subprocess.run(["unzip", "-q", archive, "-d", out], check=True)
    return time.perf_counter() - start, out


def update(binary, home, url):
    env = {"HOME": home, "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin", "VESK_ARCHIVES": url}
    start = time.perf_counter()
    proc = subprocess.run([binary, "-u"], env=env, capture_output=True)
    took = time.perf_counter() - start
    if proc.returncode != 0 or b"No changes" not in proc.stdout:
        raise RuntimeError("vesk -u: %r %r" % (proc.stdout, proc.stderr))
    return took


def show(name, values):
    print("%-40s median %8.1f ms   min %8.1f ms" % (name, statistics.median(values) * 1000, min(values) * 1000))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pages")
    parser.add_argument("--binary", default=os.path.join(SOURCE_DIR, "build", "vesk"))
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--page", default="tar", help="the page to show (default tar; one the folder has)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vesk-archive-bench-")
    served = os.path.join(work, "served")
    os.makedirs(served)
    archive = make_archive(args.pages, served)
    handler = lambda *a, **kw: Quiet(*a, directory=served, **kw)  # noqa: E731
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d" % httpd.server_address[1]
    try:
        print("archive: %s, %d bytes" % (archive, os.path.getsize(archive)))
        vesk_times, floor_times = [], []
        unzipped = None
        home = os.path.join(work, "home")
        for _ in range(args.rounds):
            shutil.rmtree(home, ignore_errors=True)
            os.makedirs(home)
            vesk_times.append(first_frame(args.binary, home, url, args.page))
            took, unzipped = floor(url, work)
            floor_times.append(took)
        show("vesk %s, first run to first frame" % args.page, vesk_times)
        show("curl + unzip -q", floor_times)
        print("ratio of medians: %.2f" % (statistics.median(vesk_times) / statistics.median(floor_times)))

        repo = os.path.join(home, ".local", "share", "vesk")
        ours, theirs = disk(repo), disk(unzipped)
        print("disk: repository directory %d KiB, unzipped pages %d KiB, ratio %.2f"
              % (ours // 1024, theirs // 1024, ours / theirs))

        updates = [update(args.binary, home, url) for _ in range(args.rounds * 2)]
        show("vesk -u, nothing changed", updates)
    finally:
        httpd.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
