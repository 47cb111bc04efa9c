#!/usr/bin/env python3
"""Finds files that compile only because a precompiled header brings what they use, in about a
twentieth of a compile: each file is only preprocessed without the precompiled header (its list
of headers, `clang++ -M`), and each name the precompiled headers declare that the file or one of
our headers it reads uses is looked for among those headers. A name used where its declaring
header is not read without the precompiled header fails the build without it (-DQXMS_PCH=OFF,
the release and fuzz builds).

  scripts/include_check.py <build folder> [jobs]

It knows the names of cmake/pch/*.h: a Qt class by its header, the standard library's by the
header that declares them, JsonCpp's and GoogleTest's. A name it does not know is not checked:
scripts/nopch_check.py compiles every file without the precompiled header (slow, but whole)."""
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from nopch_check import flags_without_pch, our_files

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Standard and library names: a pattern of uses and the headers (path endings) that declare them.
FIXED = [
    (r"\bstd::vector\b", ("/bits/stl_vector.h",)),
    (r"\bstd::(multi)?map\b", ("/bits/stl_map.h", "/bits/stl_multimap.h")),
    (r"\bstd::string\b(?!_view)", ("/bits/basic_string.h",)),
    (r"\bstd::function\b", ("/bits/std_function.h",)),
    (r"\bstd::(unique_ptr|make_unique)\b", ("/bits/unique_ptr.h",)),
    (r"\bstd::(shared_ptr|make_shared|weak_ptr)\b", ("/bits/shared_ptr.h",)),
    (r"\bstd::(mutex|lock_guard)\b", ("/bits/std_mutex.h",)),
    (r"\bstd::thread\b", ("/bits/std_thread.h",)),
    (r"\bstd::atomic\b", ("/c++/12/atomic", "/include/c++/v1/atomic", "/atomic")),
    (r"\bstd::array\b", ("/array",)),
    (r"\bstd::chrono::", ("/bits/chrono.h", "/chrono")),
    (r"\bstd::(sort|stable_sort|any_of|all_of|none_of|count_if|remove_if|unique|nth_element|partial_sort)\b",
     ("/bits/stl_algo.h", "/algorithm")),
    (r"\bJson::", ("/json/value.h",), "Json"),
    (r"\b(TEST|TEST_F|TEST_P)\s*\(|\b(EXPECT|ASSERT)_[A-Z_]+\s*\(", ("/gtest/gtest.h",)),
    (r"\bMOCK_METHOD\b|::testing::_\b", ("/gmock/gmock.h",)),
]
# Qt's event classes live in one header.
QT_DECLARED_IN = {"QKeyEvent": "qevent.h", "QMouseEvent": "qevent.h"}


def pch_qt_names():
    names = set()
    folder = os.path.join(SOURCE, "cmake", "pch")
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name)) as f:
            for line in f:
                m = re.match(r"\s*#\s*include\s*<(Q[A-Za-z]+)>", line)
                if m:
                    names.add(m.group(1))
    return names


def flags_for_depends(args):
    """The compile's flags without the precompiled header, asking for the list of headers read."""
    out = []
    skip = 0
    for a in flags_without_pch(args):
        if skip:
            skip -= 1
        elif a in ("-MT", "-MF", "-MQ"):
            skip = 1
        elif a not in ("-MD", "-MMD"):
            out.append(a)
    return out + ["-M"]


def strip_code(text):
    """The text without comments, string and character literals (raw strings kept whole)."""
    text = re.sub(r'R"([^(\s]*)\((?:.|\n)*?\)\1"', '""', text)
    return re.sub(r'//[^\n]*|/\*(?:.|\n)*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', " ", text)


_texts = {}
_ahead = {}


def declared_ahead(path):
    """The Qt classes a file declares ahead ("class QKeyEvent;"), and "Json" for JsonCpp's."""
    if path not in _ahead:
        text = code_of(path)
        names = set(re.findall(r"\b(?:class|struct)\s+(Q[A-Za-z]+)\s*;", text))
        if re.search(r"\bnamespace\s+Json\s*\{", text):
            names.add("Json")
        _ahead[path] = names
    return _ahead[path]


def code_of(path):
    if path not in _texts:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                _texts[path] = strip_code(f.read())
        except OSError:
            _texts[path] = ""
    return _texts[path]


def qt_header_of(name, include_dirs):
    if name in QT_DECLARED_IN:
        return QT_DECLARED_IN[name]
    for d in include_dirs:
        p = os.path.join(d, name)
        if os.path.isfile(p):
            with open(p) as f:
                m = re.search(r'#include\s+"([^"]+)"', f.read())
            if m:
                return os.path.basename(m.group(1))
    return name.lower() + ".h"


def main():
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else len(os.sched_getaffinity(0))
    work = [(path, directory, flags_for_depends(args)) for path, directory, args in our_files(build, SOURCE)]
    if not work:
        print("include_check: no files in %s/compile_commands.json" % build)
        return 1

    include_dirs = []
    args0 = work[0][2]
    for i, a in enumerate(args0):
        if a in ("-I", "-isystem") and i + 1 < len(args0):
            include_dirs.append(args0[i + 1])
        elif a.startswith("-I") and len(a) > 2:
            include_dirs.append(a[2:])
    # Every library's flags name Qt's folders; the widgets' and tests' too for the files that use them.
    for _, _, args in work:
        for i, a in enumerate(args):
            if a == "-isystem" and i + 1 < len(args) and args[i + 1] not in include_dirs:
                include_dirs.append(args[i + 1])
    # Where a Qt class is declared ahead, what needs it whole: a use that is no pointer or reference.
    whole = {}
    checks = [(re.compile(f[0]), f[1], f[2] if len(f) > 2 else None) for f in FIXED]
    for name in sorted(pch_qt_names()):
        header = "/" + qt_header_of(name, include_dirs)
        # A forward declaration names the class without needing it.
        checks.append((re.compile(r"\b%s\b(?!\s*;)" % name), (header,), name))
        # (findChild<QLabel*> and qobject_cast<QLabel*> need the class whole too.)
        whole[name] = re.compile(r"\b%s\b(?!\s*[;*&])|<\s*%s\s*\*" % (name, name))

    def depends(item):
        path, directory, args = item
        run = subprocess.run(args, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             encoding="utf-8", errors="replace")
        if run.returncode != 0:
            return path, None, run.stderr
        words = run.stdout.replace("\\\n", " ").split(":", 1)[-1].split()
        return path, [os.path.normpath(os.path.join(directory, w)) for w in words], ""

    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, deps, error in pool.map(depends, work):
            rel = os.path.relpath(path, SOURCE)
            if deps is None:
                failed += 1
                sys.stdout.write(error)
                print("include_check: %s does not preprocess without the precompiled header" % rel)
                continue
            ours = [d for d in deps if os.path.relpath(d, SOURCE).split(os.sep)[0] in ("src", "tests", "bench")]
            missing = []
            declared = set()
            for d in deps:
                declared |= declared_ahead(d)
            for pattern, ends, name in checks:
                if any(d.endswith(end) for d in deps for end in ends):
                    continue
                # Where the name is declared ahead (by us or by Qt's own headers), a header may name it
                # by pointer or reference: only the file itself is taken to need it whole.
                ahead = name in declared
                for d in ([path] if ahead else ours):
                    m = (whole.get(name, pattern) if ahead else pattern).search(code_of(d))
                    if m:
                        missing.append("%s (in %s) without %s" % (m.group(0).strip(), os.path.relpath(d, SOURCE),
                                                                 " or ".join(e.lstrip("/") for e in ends)))
                        break
            if missing:
                failed += 1
                for m in missing:
                    print("include_check: %s uses %s" % (rel, m))
    print("include_check: %d files, %d use what only a precompiled header brings" % (len(work), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
