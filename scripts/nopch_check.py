#!/usr/bin/env python3
"""Compiles every source and test file of a build once without its precompiled header, syntax
only: a file that builds only because the header brings what it uses fails here.

  scripts/nopch_check.py <build folder> [jobs]

The build's compile database gives each file's flags; the header's include and the code
generation flags go. Generated files (moc) and the headers' own targets are left out."""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def flags_without_pch(args):
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        # "-Xclang -include-pch -Xclang X" and "-Xclang -include -Xclang X" (clang), "-include X" (gcc)
        if a == "-Xclang" and i + 1 < len(args) and args[i + 1] in ("-include-pch", "-include"):
            i += 4
            continue
        if a in ("-include", "-include-pch"):
            i += 2
            continue
        if a == "-o":
            i += 2
            continue
        if a in ("-c", "-Winvalid-pch"):
            i += 1
            continue
        out.append(a)
        i += 1
    return out


def our_files(build, source):
    """(file, folder, compiler arguments) of each file of src/, tests/ and bench/ in the build's
    compile database, once each: generated files (moc, resources) and the headers' own targets
    are the build's."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    seen = set()
    for e in entries:
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        if not path.startswith(source + os.sep) or path.startswith(build + os.sep) or path in seen:
            continue
        if os.path.relpath(path, source).split(os.sep)[0] not in ("src", "tests", "bench"):
            continue
        seen.add(path)
        # (shlex only where the command quotes: it takes a second for the whole database.)
        command = e.get("command", "")
        args = e["arguments"] if "arguments" in e else (
            shlex.split(command) if any(c in command for c in "\"'\\") else command.split())
        # The compiler cache in front has nothing to keep from a check.
        if os.path.basename(args[0]) == "ccache":
            args = args[1:]
        yield path, e["directory"], args


def main():
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else len(os.sched_getaffinity(0))
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    work = [(path, directory, flags_without_pch(args) + ["-fsyntax-only"])
            for path, directory, args in our_files(build, source)]

    def check(item):
        path, directory, args = item
        run = subprocess.run(args, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             encoding="utf-8", errors="replace")
        return path, run.returncode, run.stdout

    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, text in pool.map(check, work):
            if code != 0:
                failed += 1
                sys.stdout.write(text)
                print("nopch_check: %s does not compile without the precompiled header" % os.path.relpath(path, source))
    print("nopch_check: %d files, %d failed" % (len(work), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
