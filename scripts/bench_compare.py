#!/usr/bin/env python3
"""Compares two commits on the same benches: HEAD and a base (by default where this branch left
main). Each commit is built in a folder of its own as users get the program (its own
scripts/release_build.sh with QXMS_BENCH=1: the release flags, no precompiled headers); then the
benches run in turns, base and head (each side first in every other round), pinned to the same
cores if asked, inside `unshare -n` with loopback up. Each figure a bench prints that is not the
same in every run is shown (as @ in the words around it) with its spread on each side (median [min, max]) and head over base
for each round's pair (median [min, max]; below 1: head's figure is smaller).

  scripts/bench_compare.py [--base COMMIT] [--runs N] [--cores LIST] [--jobs N] [--folder DIR] [BENCH ...]
  e.g. scripts/bench_compare.py --base db94a0a1 --cores 2,3 page16 startup

The benches (all by default) are named in BENCHES below. Each commit's tree and build stay in
DIR/<commit> (build-compare/ by default) for the next comparison; each run's output in DIR/logs.
A figure is found by its place: the line it stands in (its words, the numbers taken out), which
of the lines of those words it is, and which number in the line. Lines only one side prints are
counted, not compared."""
import argparse
import os
import re
import statistics
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name: (targets to build, environment, command: {build} is the side's build folder, {tree} its tree,
# {source} the tree this script runs from)
OFFSCREEN = {"QT_QPA_PLATFORM": "offscreen", "QXMS_TEST_NET": "1"}
PAGE = dict(OFFSCREEN, PICTURE_BENCH_PAINT_RUNS="1")
BENCHES = {
    # The pages of many pictures: 20,000 of 16 px, 20,000 of 72 x 54 (past the image store),
    # 100,000 of 16 px stacked 1,000 a spot.
    "page16": (["picture_bench"], dict(PAGE, PICTURE_BENCH_PAINT="20000", PICTURE_BENCH_SIZE="16x16"),
               ["{build}/bench/picture_bench", "5", "p"]),
    "page72": (["picture_bench"], dict(PAGE, PICTURE_BENCH_PAINT="20000", PICTURE_BENCH_SIZE="72x54"),
               ["{build}/bench/picture_bench", "5", "p"]),
    "stack": (["picture_bench"], dict(PAGE, PICTURE_BENCH_PAINT="100000", PICTURE_BENCH_SIZE="16x16",
                                      PICTURE_BENCH_STACK="1000"),
              ["{build}/bench/picture_bench", "5", "p"]),
    # One picture stacked 100,000 times, and the same pictures side by side, each on one core
    # beside a busy loop (the first two cores given; HEAD's script runs both sides' builds).
    "stackbusy": (["picture_bench"], OFFSCREEN, ["bash", "{source}/bench/stackedbusy.sh", "{build}"]),
    # A video-over-IP scan of 253 units, alone and beside 2,048 replies from outside.
    "scan": (["scanflood_bench"], OFFSCREEN, ["{build}/bench/scanflood_bench", "iptv", "1"]),
    # The site of 2,048 units, the panes shown.
    "site": (["site_bench", "sim_iptv"], OFFSCREEN, ["{build}/bench/site_bench", "1", "2048", "shown"]),
    # Start-up to the first paint against a minimal Qt window (its own rounds: 5).
    "startup": (["qxms", "minimal_window"], {}, ["bash", "{tree}/bench/startup.sh", "{build}", "5"]),
    # A page of 100,000 objects, 2,000 moved a turn while its snapshot is drawn, against the same
    # moves alone; quiet, then beside two busy loops.
    "churn": (["churn_bench"], OFFSCREEN, ["{build}/bench/churn_bench", "1"]),
}

NUMBER = re.compile(r"\d+(?:,\d{3})*(?:\.\d+)?")


def git(*args):
    return subprocess.run(["git", "-C", SOURCE] + list(args), check=True, stdout=subprocess.PIPE,
                          encoding="utf-8").stdout.strip()


def prepare(commit, folder, targets, jobs):
    """The commit's tree in folder/<commit> (taken once: the build then stays up to date) and its
    release build with the benches."""
    tree = os.path.join(folder, commit[:12])
    if not os.path.isdir(tree):
        os.makedirs(tree + ".part", exist_ok=True)
        archive = subprocess.Popen(["git", "-C", SOURCE, "archive", commit], stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", tree + ".part"], stdin=archive.stdout, check=True)
        if archive.wait() != 0:
            sys.exit("bench_compare: git archive %s failed" % commit)
        os.rename(tree + ".part", tree)
    print("building %s in %s" % (commit[:12], tree), flush=True)
    env = dict(os.environ, QXMS_BENCH="1")
    subprocess.run(["bash", "scripts/release_build.sh", "--target"] + targets + ["-j%d" % jobs], cwd=tree, env=env,
                   check=True, stdout=subprocess.DEVNULL)
    return tree


def run(bench, tree, cores, log):
    _, env, command = BENCHES[bench]
    args = [a.format(build=os.path.join(tree, "build"), tree=tree, source=SOURCE) for a in command]
    # Loopback only, as the tests run.
    args = ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"] + args
    if cores:
        args = ["taskset", "-c", cores] + args
    done = subprocess.run(args, env=dict(os.environ, **env), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          encoding="utf-8", errors="replace")
    with open(log, "w") as f:
        f.write(done.stdout)
    if done.returncode != 0:
        print("  %s failed (%d): see %s" % (bench, done.returncode, log), flush=True)
    return done.stdout


def figures(text):
    """{(the line's words, which line of those words, which number): value}"""
    out = {}
    seen = {}
    for line in text.splitlines():
        numbers = NUMBER.findall(line)
        if not numbers:
            continue
        shape = " ".join(NUMBER.sub("#", line).split())
        seen[shape] = seen.get(shape, 0) + 1
        for k, n in enumerate(numbers):
            out[(shape, seen[shape], k)] = float(n.replace(",", ""))
    return out


def spread(values):
    return "%s [%s, %s]" % (fmt(statistics.median(values)), fmt(min(values)), fmt(max(values)))


def fmt(v):
    return "%.3g" % v if abs(v) < 1000 else "%.0f" % v


def label(shape, k):
    """The words before the k-th number of a line (the others shown as #) and the word after it."""
    parts = shape.split("#")
    before = "#".join(parts[:k + 1])
    words = parts[k + 1].split(maxsplit=1) if parts[k + 1].startswith(" ") else []
    after = words[0].rstrip(",;:)") if words else ""
    return ("..." + before[-44:] if len(before) > 44 else before) + "@" + (" " + after if after else "")


def report(bench, base_runs, head_runs):
    keys_base = set().union(*base_runs)
    keys_head = set().union(*head_runs)
    both = [k for k in keys_base & keys_head if all(k in r for r in base_runs + head_runs)]
    print("\n%s: %d runs a side; head/base below 1 = head's figure smaller" % (bench, len(base_runs)))
    print("  %-58s %-24s %-24s %s" % ("figure", "base median [min, max]", "head median [min, max]", "head/base"))
    order = {}  # as the bench prints them
    for r in head_runs + base_runs:
        for k in r:
            order.setdefault(k, len(order))
    shown = 0
    last = None
    for key in sorted(both, key=order.get):
        b = [r[key] for r in base_runs]
        h = [r[key] for r in head_runs]
        if len(set(b + h)) == 1:
            continue  # the same in every run: a size or a count that does not move
        if (key[:2], b, h) == last:
            continue  # the next number of its line, the same in every run (one run's min / median / max)
        last = (key[:2], b, h)
        ratios = [y / x for x, y in zip(b, h) if x != 0]
        shape, nth, k = key
        name = label(shape, k) + (" (%d)" % nth if nth > 1 else "")
        print("  %-58s %-24s %-24s %s" % (name[-58:], spread(b), spread(h), spread(ratios) if ratios else "-"))
        shown += 1
    only_base = len({k[:2] for k in keys_base - keys_head})
    only_head = len({k[:2] for k in keys_head - keys_base})
    same = len(both) - shown
    print("  (%d figures left out: the same in every run, or as the one before them in their line; lines only"
          " in base: %d, only in head: %d)" % (same, only_base, only_head))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--base", help="the commit to compare with (default: where HEAD left main)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each bench a side (default 5)")
    parser.add_argument("--cores", help="taskset's list for every run, e.g. 2,3")
    parser.add_argument("--jobs", type=int, default=3, help="the builds' parallel compiles (default 3)")
    parser.add_argument("--folder", default=os.path.join(SOURCE, "build-compare"), help="trees, builds and logs")
    parser.add_argument("--logs", action="store_true", help="no build or run: the table of the last runs' output")
    parser.add_argument("benches", nargs="*", help="of: " + " ".join(BENCHES))
    opts = parser.parse_args()
    benches = opts.benches or list(BENCHES)
    for b in benches:
        if b not in BENCHES:
            sys.exit("bench_compare: no bench %s (%s)" % (b, " ".join(BENCHES)))
    head = git("rev-parse", "HEAD")
    base = git("rev-parse", opts.base) if opts.base else git("merge-base", "HEAD", "main")
    if base == head:
        sys.exit("bench_compare: the base is HEAD (%s): name another with --base" % head[:12])
    folder = os.path.abspath(opts.folder)
    logs = os.path.join(folder, "logs")
    os.makedirs(logs, exist_ok=True)
    if opts.logs:
        for bench in benches:
            runs = {side: [figures(open(os.path.join(logs, "%s-%s-%d.txt" % (bench, side, i + 1))).read())
                           for i in range(opts.runs)] for side in ("base", "head")}
            report(bench, runs["base"], runs["head"])
        return
    targets = sorted({t for b in benches for t in BENCHES[b][0]})
    trees = {side: prepare(commit, folder, targets, opts.jobs) for side, commit in (("base", base), ("head", head))}
    print("base %s, head %s; cores %s" % (base[:12], head[:12], opts.cores or "any"), flush=True)

    results = {}
    for bench in benches:
        runs = {"base": [], "head": []}
        for i in range(opts.runs):
            for side in (("base", "head") if i % 2 == 0 else ("head", "base")):
                print("  %s %s run %d" % (bench, side, i + 1), flush=True)
                text = run(bench, trees[side], opts.cores, os.path.join(logs, "%s-%s-%d.txt" % (bench, side, i + 1)))
                runs[side].append(figures(text))
        results[bench] = runs
    for bench in benches:
        report(bench, results[bench]["base"], results[bench]["head"])


if __name__ == "__main__":
    main()
