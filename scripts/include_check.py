#!/usr/bin/env python3
"""Finds files that compile only because a precompiled header brings what they use: each of our
files (source or header) is checked once, on its own: each name the precompiled headers declare
that the file uses is looked for among the headers it reads through its own includes. A name used
where its declaring header is not read fails the build without precompiled headers
(-DQXMS_PCH=OFF, the release and fuzz builds): a source that leaves an include to the precompiled
header, and a header that leaves it to the files including it (it is read alone, as when a file
includes it first).

  scripts/include_check.py <build folder>

The headers each file reads are followed here, through the include lines of our files and of the
system's headers, from the folders the build's compile commands name and the compiler's own; no
file is preprocessed (a Qt header alone costs the compiler half a second of CPU, and the whole
tree's preprocessing was the check's four minutes). Every include line is followed whatever
conditional it stands in, so a header read only under a condition that does not hold counts as
read. It knows the names of cmake/pch/*.h: a Qt class by its header, the standard library's by the
header that declares them, JsonCpp's and GoogleTest's. A name it does not know is not checked:
scripts/nopch_check.py compiles every file without the precompiled header (slow, but whole)."""
import os
import re
import subprocess
import sys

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


def strip_code(text):
    """The text without comments, string and character literals (raw strings kept whole)."""
    text = re.sub(r'R"([^(\s]*)\((?:.|\n)*?\)\1"', '""', text)
    return re.sub(r'//[^\n]*|/\*(?:.|\n)*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', " ", text)


_texts = {}
_ahead = {}


def ahead_in(text):
    names = set(re.findall(r"\b(?:class|struct)\s+(Q[A-Za-z]+)\s*;", text))
    if re.search(r"\bnamespace\s+Json\s*\{", text):
        names.add("Json")
    return names


def declared_ahead(path):
    """The Qt classes a file declares ahead ("class QKeyEvent;"), and "Json" for JsonCpp's."""
    if path not in _ahead:
        _ahead[path] = ahead_in(code_of(path))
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


DIRECTIVE = re.compile(r'^[ \t]*#[ \t]*(include_next|include|ifdef|ifndef|if|elif|else|endif)\b(.*)$', re.M)
INCLUDED = re.compile(r'^\s*([<"])([^>"]+)[>"]')
# The macros as the precompiled headers leave them (set in main).
MACROS = {}


TOKEN = re.compile(r"\s*(\d+[uUlL]*|\w+|&&|\|\||==|!=|<=|>=|<<|>>|[!()<>+\-*/%,?:~&|^])")


def value_of(word, depth=0):
    """A macro's value in a condition: a number, 0 where never defined, None where it may vary."""
    if word not in MACROS:
        return 0
    text = MACROS[word]
    if text is None or depth > 8:
        return None
    return evaluate(text, depth + 1)


def evaluate(condition, depth=0):
    """A condition's value: a number, or None where it depends on what this does not know (a
    guard, a macro a compile's flags set, a function-like macro other than defined and QT_CONFIG,
    an operator it does not read)."""
    tokens = TOKEN.findall(re.sub(r"/\*.*?\*/|//.*", "", condition))
    tokens = [t for t in tokens if t]
    at = [0]

    def peek():
        return tokens[at[0]] if at[0] < len(tokens) else None

    def take():
        at[0] += 1
        return tokens[at[0] - 1]

    def primary():
        t = take() if peek() is not None else None
        if t is None:
            raise ValueError
        if t == "(":
            v = either()
            if take() != ")":
                raise ValueError
            return v
        if t in ("!", "-", "+"):
            v = primary()
            return None if v is None else int(not v) if t == "!" else -v if t == "-" else v
        if t == "defined":
            paren = peek() == "("
            if paren:
                take()
            name = take()
            if paren and take() != ")":
                raise ValueError
            return None if name in MACROS and MACROS[name] is None else int(name in MACROS)
        if t == "QT_CONFIG" and peek() == "(":
            take()
            name = take()
            take()
            v = value_of("QT_FEATURE_" + name, depth)
            return None if v is None else int(v == 1)
        if t[0].isdigit():
            return int(t.rstrip("uUlL"), 0) if not t.startswith("0") or t == "0" else int(t.rstrip("uUlL"), 8)
        if re.fullmatch(r"[A-Za-z_]\w*", t):
            if peek() == "(":
                raise ValueError  # a function-like macro
            return value_of(t, depth)
        raise ValueError

    def compare():
        v = primary()
        while peek() in ("==", "!=", "<", ">", "<=", ">="):
            op, w = take(), primary()
            v = None if v is None or w is None else int({"==": v == w, "!=": v != w, "<": v < w, ">": v > w,
                                                          "<=": v <= w, ">=": v >= w}[op])
        return v

    def both():
        v = compare()
        while peek() == "&&":
            take()
            w = compare()
            v = 0 if v == 0 or w == 0 else None if v is None or w is None else 1
        return v

    def either():
        v = both()
        while peek() == "||":
            take()
            w = both()
            v = 1 if (v not in (0, None)) or (w not in (0, None)) else None if v is None or w is None else 0
        return v

    try:
        v = either()
        return v if peek() is None else None
    except (ValueError, IndexError):
        return None


def holds(kind, condition):
    """True, False, or None where this does not know. The macros are those the compiler leaves
    after the precompiled headers: one never defined there is taken as not defined, a Qt feature
    as the configuration sets it; a guard (#ifndef) as maybe."""
    if kind == "ifndef":
        return None
    if kind == "ifdef":
        name = condition.split()[0] if condition.split() else ""
        return None if MACROS.get(name, "") is None else name in MACROS or False
    v = evaluate(condition)
    return None if v is None else v != 0


def included(text):
    """The include lines of a file that are not in a branch known not to be taken: (next, kind, name)."""
    out = []
    # Each open conditional: (the lines outside it are read, a branch of it was surely taken,
    # the branch now is read).
    stack = []
    reading = True
    for directive, rest in DIRECTIVE.findall(text):
        if directive in ("if", "ifdef", "ifndef"):
            h = holds(directive, rest)
            stack.append((reading, h is True, reading and h is not False))
        elif directive in ("elif", "else") and stack:
            outer, taken, _ = stack[-1]
            h = True if directive == "else" else holds("if", rest)
            stack[-1] = (outer, taken or h is True, outer and not taken and h is not False)
        elif directive == "endif" and stack:
            stack.pop()
        elif directive.startswith("include") and reading:
            m = INCLUDED.match(rest)
            if m:
                out.append((directive == "include_next", m.group(1), m.group(2)))
        else:
            continue
        reading = stack[-1][2] if stack else True
    return out


_edges = {}


def compiler_dirs(compiler):
    """The compiler's own folders for <...>, in its order."""
    run = subprocess.run([compiler, "-x", "c++", "-std=c++20", "-E", "-v", "-"], input="", stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, encoding="utf-8", errors="replace")
    lines = run.stderr.splitlines()
    try:
        first = lines.index("#include <...> search starts here:") + 1
        last = lines.index("End of search list.")
    except ValueError:
        return []
    return [os.path.normpath(line.strip()) for line in lines[first:last]]


def ours(path):
    return path.startswith(SOURCE + os.sep)


_listings = {}


def listing(folder):
    if folder not in _listings:
        try:
            _listings[folder] = set(os.listdir(folder))
        except OSError:
            _listings[folder] = set()
    return _listings[folder]


def find(name, dirs):
    # (A folder's names read once: a look for each include in each folder was a third of the time.)
    sub, base = os.path.split(name)
    for d in dirs:
        if base in listing(os.path.normpath(os.path.join(d, sub))):
            p = os.path.normpath(os.path.join(d, name))
            if os.path.isfile(p):
                return p
    return None


def includes_of(path, quoted_dirs, angle_dirs):
    """The files a file's include lines name that are found (generated and platform headers that
    are not found are nobody's to check)."""
    if path not in _edges:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            text = ""
        # (The system's headers are read as they stand: a declaration in a comment there is rare,
        # and their comments are most of the check's reading.)
        if not ours(path):
            _ahead[path] = ahead_in(text)
        here = os.path.dirname(path)
        found = []
        for nxt, kind, name in included(text):
            if nxt:
                # #include_next: the next folder of the search after the one that holds this file.
                dirs = angle_dirs
                where = [i for i, d in enumerate(dirs) if path.startswith(d + os.sep)]
                p = find(name, dirs[where[0] + 1:] if where else dirs)
            elif kind == '"':
                p = find(name, [here] + quoted_dirs + angle_dirs)
            else:
                p = find(name, angle_dirs)
            if p:
                found.append(p)
        _edges[path] = found
    return _edges[path]


_closures = {}


def closure(path, quoted_dirs, angle_dirs):
    """Every file a system header reads, itself included, and the names they declare ahead (once
    a header: the system's headers never read ours)."""
    if path not in _closures:
        seen = {path}
        todo = [path]
        while todo:
            for p in includes_of(todo.pop(), quoted_dirs, angle_dirs):
                if p not in seen:
                    seen.add(p)
                    todo.append(p)
        _closures[path] = (frozenset(seen), frozenset().union(*(declared_ahead(p) for p in seen)))
    return _closures[path]


def reads(path, quoted_dirs, angle_dirs):
    """Every header a file reads through its includes, its own and theirs, and the names the file
    and they declare ahead."""
    seen = set()
    system = set()
    by_us = set(declared_ahead(path))
    todo = [path]
    while todo:
        for p in includes_of(todo.pop(), quoted_dirs, angle_dirs):
            if p in seen:
                continue
            seen.add(p)
            if ours(p):
                by_us |= declared_ahead(p)
                todo.append(p)
            else:
                system.add(p)
    declared = set(by_us)
    for p in system:
        files, names = closure(p, quoted_dirs, angle_dirs)
        seen |= files
        declared |= names
    return seen, declared, by_us


def include_dirs_of(args):
    quoted, angle = [], []
    for i, a in enumerate(args):
        if a in ("-I", "-isystem", "-iquote") and i + 1 < len(args):
            d, kind = args[i + 1], a
        elif a.startswith(("-I", "-isystem", "-iquote")) and a not in ("-I", "-isystem", "-iquote"):
            kind = "-I" if a.startswith("-I") else "-isystem" if a.startswith("-isystem") else "-iquote"
            d = a[len(kind):]
        else:
            continue
        d = os.path.normpath(d)
        (quoted if kind == "-iquote" else angle).append(d)
    return quoted, angle


def ask_macros(files):
    """The compiler asked for the macros the precompiled headers leave, with the flags of the
    compile with most folders (load_macros takes its answer)."""
    widest = max(files, key=lambda f: len(f[2]))
    return subprocess.Popen(flags_without_pch(widest[2]) + ["-dM", "-E", os.path.join(SOURCE, "cmake", "pch", "tests.h")],
                            cwd=widest[1], stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8",
                            errors="replace")


def load_macros(files, asked=None):
    """The macros the precompiled headers leave. Those a compile's own flags define (a library's
    name, a test's path) are one file's, not every file's: they may hold or not."""
    asked = asked or ask_macros(files)
    out, err = asked.communicate()
    if asked.returncode != 0:
        sys.stdout.write(err)
        print("include_check: the precompiled headers do not preprocess alone")
        return False
    for line in out.splitlines():
        m = re.match(r"#define (\w+)(?:\s+(.*))?$", line)
        if m:
            MACROS[m.group(1)] = (m.group(2) or "").strip()
    for _, _, args in files:
        for i, a in enumerate(args):
            name = args[i + 1] if a == "-D" and i + 1 < len(args) else a[2:] if a.startswith("-D") else None
            if name:
                MACROS[name.split("=")[0]] = None
    return True


def main():
    build = os.path.abspath(sys.argv[1])
    files = list(our_files(build, SOURCE))
    if not files:
        print("include_check: no files in %s/compile_commands.json" % build)
        return 1
    system = compiler_dirs(files[0][2][0])
    if not system:
        print("include_check: %s names no folders of its own" % files[0][2][0])
        return 1

    asked = ask_macros(files)
    # Meanwhile our files are read (the compiler takes a second or two).
    for path, _, _ in files:
        code_of(path)
    if not load_macros(files, asked):
        return 1

    # Each source with the folders its compile names; each header of ours with every folder any
    # compile names (ours first), as a file that includes it first would find its includes.
    work = []
    all_quoted, all_angle = [], []
    for path, directory, args in files:
        quoted, angle = include_dirs_of(args)
        angle = [os.path.normpath(os.path.join(directory, d)) for d in angle]
        quoted = [os.path.normpath(os.path.join(directory, d)) for d in quoted]
        work.append((path, quoted, angle + system))
        all_quoted += [d for d in quoted if d not in all_quoted]
        all_angle += [d for d in angle if d not in all_angle]
    all_angle.sort(key=lambda d: not d.startswith(SOURCE + os.sep))
    for folder in ("src", "tests", "bench"):
        for top, _, names in os.walk(os.path.join(SOURCE, folder)):
            for name in sorted(names):
                if name.endswith(".h"):
                    work.append((os.path.join(top, name), all_quoted, all_angle + system))

    # Where a Qt class is declared ahead, what needs it whole: a use that is no pointer or reference.
    whole = {}
    # (A literal each use holds, which most files do not: the patterns are then not run.)
    checks = [(re.compile(f[0]), f[1], f[2] if len(f) > 2 else None, "std::" if f[0].startswith(r"\bstd::") else "")
              for f in FIXED]
    for name in sorted(pch_qt_names()):
        header = "/" + qt_header_of(name, all_angle)
        # A forward declaration names the class without needing it.
        checks.append((re.compile(r"\b%s\b(?!\s*;)" % name), (header,), name, name))
        # (findChild<QLabel*> and qobject_cast<QLabel*> need the class whole too.)
        whole[name] = re.compile(r"\b%s\b(?!\s*[;*&])|<\s*%s\s*\*" % (name, name))

    reads_of = [reads(path, quoted, angle) for path, quoted, angle in work]
    # Each check's declaring headers among every file read.
    every = set().union(*(files for files, _, _ in reads_of))
    declaring = [{d for d in every if d.endswith(check[1])} for check in checks]

    failed = 0
    for (path, _, _), (deps, declared, by_us) in zip(work, reads_of):
        code = code_of(path)
        missing = []
        for (pattern, ends, name, literal), by in zip(checks, declaring):
            if literal not in code or not deps.isdisjoint(by):
                continue
            # Where we declare the name ahead, a header may name it as it likes (a pointer, a
            # reference, a template's argument): what needs it whole is in the sources. Where only
            # Qt's headers declare it ahead, a file may name it by pointer or reference only.
            if name in by_us and path.endswith(".h"):
                continue
            m = (whole.get(name, pattern) if name in declared else pattern).search(code)
            if m:
                missing.append("%s without %s" % (m.group(0).strip(), " or ".join(e.lstrip("/") for e in ends)))
        if missing:
            failed += 1
            for m in missing:
                print("include_check: %s uses %s" % (os.path.relpath(path, SOURCE), m))
    print("include_check: %d files, %d use what only a precompiled header brings" % (len(work), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
