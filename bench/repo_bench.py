#!/usr/bin/env python3
"""Whole-process figures for the page clone and for start-up, in one run:

1. clone time and peak memory of vesk's first clone against `git clone URL
   DIR`, over smart HTTP from the test server on 127.0.0.1, and against `git
   clone PATH DIR` from a plain local path, on a generated page repository
   (a few thousand page files with some history);
2. the start-up time of `vesk tar` against
   `cat` of the same page file, both under one pseudo-terminal (script(1)),
   hyperfine medians with a warm cache.

    python3 bench/repo_bench.py [--binary build/vesk] [--pages 3000] [--runs 5]

Peak memory is GNU time's maximum resident set size of the command, which
covers the largest of its child processes too (git's helpers)."""

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import gitfixture as gf  # noqa: E402

WORDS = ("archive file directory list print show search pattern output input "
         "compress extract recursive verbose number lines sort unique count").split()


def page_text(rng, name, revision):
    tips = []
    for i in range(rng.randint(4, 8)):
        desc = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 9)))
        tips.append("- %s %d (%d):\n\n`%s --%s {{%s}}`\n" % (
            desc.capitalize(), i, revision, name, rng.choice(WORDS), rng.choice(WORDS)))
    return "# %s\n\n> %s.\n> More information: https://example.invalid/%s\n\n%s" % (
        name, " ".join(rng.choice(WORDS) for _ in range(10)).capitalize(), name, "\n".join(tips))


def make_repo(path, pages, commits):
    """A page repository of `pages` files in pages/common and pages/linux,
    built up over `commits` commits that add pages and rewrite some."""
    rng = random.Random(42)
    os.makedirs(path)
    gf.git("init", "-q", cwd=path)
    names = []
    per_commit = max(1, pages // commits)
    for c in range(commits):
        for _ in range(per_commit):
            names.append(("common" if len(names) % 5 else "linux", "cmd%05d" % len(names)))
        for platform, name in names[-per_commit:] + rng.sample(names, min(len(names), per_commit // 4)):
            gf.write(os.path.join(path, "pages", platform, name + ".md"), page_text(rng, name, c))
        gf.commit_all(path, "commit %d" % c)
    gf.git("gc", "-q", cwd=path)
    return path


def timed(argv, env, cwd=None):
    """Runs argv to its end under GNU time; returns (seconds, peak resident
    KiB). The peak is time's %M: that of the command and of its children,
    measured apart from this Python process (whose size a forked child
    would otherwise inherit as its peak)."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv, env=env, cwd=cwd,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        if proc.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(argv), proc.returncode,
                                                      proc.stderr.decode(errors="replace")))
        return seconds, int(report.read().split()[-1])


def compare_clones(binary, address, work, runs):
    """Alternating runs of vesk's first clone and git clone of address."""
    ours, git = [], []
    for i in range(runs):
        home = os.path.join(work, "home%d" % i)
        os.makedirs(home)
        env = {"PATH": os.environ["PATH"], "HOME": home, "VESK_REPOSITORY": address, "LC_ALL": "C"}
        ours.append(timed([binary], env))
        target = os.path.join(work, "git%d" % i)
        git.append(timed(["git", "clone", "-q", address, target], gf.git_env()))
        shutil.rmtree(home)
        shutil.rmtree(target)
    return ours, git


def report_clone(label, ours, git, goal):
    t_ours = statistics.median(s for s, _ in ours)
    t_git = statistics.median(s for s, _ in git)
    m_ours = max(m for _, m in ours)
    m_git = max(m for _, m in git)
    ratio = t_ours / t_git
    print("%-26s vesk %7.3f s %7.1f MiB | git %7.3f s %7.1f MiB | time ratio %.2f (goal <= %.1f) %s" % (
        label, t_ours, m_ours / 1024, t_git, m_git / 1024, ratio, goal,
        "met" if ratio <= goal else "NOT met"))
    return {"vesk_s": t_ours, "git_s": t_git, "vesk_peak_kib": m_ours, "git_peak_kib": m_git,
            "ratio": ratio, "goal": goal}


def startup(binary, work, runs):
    """hyperfine medians of vesk and cat on the same page, under script(1)."""
    home = os.path.join(work, "starthome")
    repo = os.path.join(home, ".local", "share", "vesk")
    shutil.copytree(os.path.join(ROOT, "examples", "pages"), os.path.join(repo, "pages"))
    page = os.path.join(repo, "pages", "common", "tar.md")
    # hyperfine gives its commands no terminal input, so static mode (which
    # needs one) is timed by build/bench/startup_bench instead.
    vesk = "%s tar" % binary
    out = os.path.join(work, "hyperfine.json")
    inner = ("hyperfine -N --style none --warmup 200 --runs %d --output=inherit --export-json %s '%s' '%s'"
             % (runs, out, vesk, "cat " + page))
    env = dict(os.environ, HOME=home, TERM="xterm-256color")
    # The clone is in place; were it not seen, nothing but a missing local
    # path would be cloned.
    env["VESK_REPOSITORY"] = os.path.join(work, "no-upstream")
    subprocess.run(["script", "-qefc", inner, "/dev/null"], env=env, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    with open(out) as f:
        results = json.load(f)["results"]
    t_vesk, t_cat = results[0]["median"], results[1]["median"]
    ratio = t_vesk / t_cat
    print("%-26s vesk %7.3f ms | cat %7.3f ms | ratio %.2f (goal <= 1.5) %s" % (
        "start-up (" + vesk.split("/")[-1].strip() + ")", t_vesk * 1e3, t_cat * 1e3, ratio,
        "met" if ratio <= 1.5 else "NOT met"))
    return {"vesk_ms": t_vesk * 1e3, "cat_ms": t_cat * 1e3, "ratio": ratio, "goal": 1.5}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "vesk"))
    parser.add_argument("--pages", type=int, default=3000)
    parser.add_argument("--commits", type=int, default=30)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--startup-runs", type=int, default=1000)
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)

    work = tempfile.mkdtemp(prefix="vesk-bench-")
    try:
        upstream = make_repo(os.path.join(work, "pages-up"), args.pages, args.commits)
        count = int(subprocess.check_output(["git", "-C", upstream, "rev-list", "--count", "HEAD"]))
        print("repository: %d page files, %d commits" % (args.pages, count))
        figures = {}
        with gf.GitHttpServer(work) as server:
            figures["http"] = report_clone(
                "clone over HTTP", *compare_clones(binary, server.url("pages-up"), work, args.runs), 1.1)
        figures["path"] = report_clone(
            "clone from a local path", *compare_clones(binary, upstream, work, args.runs), 1.5)
        figures["startup"] = startup(binary, work, args.startup_runs)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(figures, f, indent=2)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
