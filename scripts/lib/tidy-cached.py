#!/usr/bin/env python3
"""Runs clang-tidy on the sources of a compile database whose paths match a pattern, with a cache.

A file's result is kept under a key made of the clang-tidy version, the .clang-tidy file, the
compile command (less its output paths) and the file's preprocessed text, which holds every
header it includes: any change to what clang-tidy would read gives a new key. The checkout's own
folder is left out of the key, so another clone of the same tree finds the same results. A
second run on an unchanged tree only preprocesses. Prints every finding; exit status 1 when there is any.

With --since RECORD, only what may have changed since the commit the record names (the newest
commit whose every matching source was tidied whole, clean) is tidied: the sources changed
since then, and every source that includes a changed header, however indirectly (a widely
included header brings in most of the tree). The whole tree is tidied when that cannot be
trusted: no record, its commit not in this checkout's history, another clang-tidy, other compile
flags for the sources, or a change to the tidy configuration or to the IDL the generated headers
come from.
With --record RECORD, a clean whole-tree run on a checkout with no changes to its sources writes
the record for HEAD.

usage: tidy-cached.py BUILD_DIR PATH_REGEX [--jobs N] [--cache DIR] [--since RECORD | --record RECORD]
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

FINDING = re.compile(r"(warning|error):")


def command_of(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def without_outputs(args):
    """The compile command without its output and dependency-file arguments."""
    kept, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD") or a.startswith("-o"):
            continue
        kept.append(a)
    return kept


def preprocessed(args, directory):
    """The file's preprocessed text, for the key; None when the compiler refuses it."""
    args = without_outputs(args)
    # -c compiles; -E only preprocesses. The compiler launcher (ccache) is not needed here.
    args = [a for a in args if a != "-c"]
    if args and os.path.basename(args[0]) == "ccache":
        args = args[1:]
    run = subprocess.run(args + ["-E", "-o", "-"], cwd=directory, capture_output=True)
    return run.stdout if run.returncode == 0 else None


def tidy(path, build_dir, extra):
    run = subprocess.run(["clang-tidy", "-p", build_dir, "--quiet", *extra, path], capture_output=True, text=True)
    # clang-tidy prints how many warnings it suppressed in other files on stderr: not findings.
    out = run.stdout
    if run.returncode != 0 and not FINDING.search(out):
        out += run.stderr
    return out


# Changed paths that can change the findings of files that did not change: the tidy
# configuration, and the IDL files the sources' generated headers come from (a test fixture's IDL
# feeds no source).
WHOLE_TREE_TRIGGERS = re.compile(r"(^|/)\.clang-tidy$|^(src|platform)/.*\.thrift$")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)


def git(root, *args):
    run = subprocess.run(["git", *args], cwd=root, capture_output=True, text=True)
    return run.stdout if run.returncode == 0 else None


def read_record(path):
    """The record's fields ("commit", "clang-tidy"), or {} when there is none."""
    fields = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    key, _, value = line.rstrip("\n").partition(" ")
                    fields[key] = value
    return fields


def changed_since(root, commit):
    """Every path that differs from the commit in the working tree (untracked files included)."""
    changed = git(root, "diff", "--name-only", "--no-renames", commit, "--")
    untracked = git(root, "ls-files", "--others", "--exclude-standard")
    return set((changed or "").split()) | set((untracked or "").split())


def includers(root, headers):
    """Every C++ file of the tree that includes one of the headers, directly or through others."""
    files = set((git(root, "ls-files", "--cached", "--others", "--exclude-standard", "*.cpp", "*.h") or "").split())
    # Each include's name, to the files naming it; a header is named by its path or a tail of it.
    named_by = {}
    for path in files:
        try:
            with open(os.path.join(root, path), errors="replace") as f:
                for name in INCLUDE.findall(f.read()):
                    named_by.setdefault(name, set()).add(path)
        except OSError:
            continue
    found, todo = set(), list(headers)
    while todo:
        parts = todo.pop().split("/")
        for i in range(len(parts)):
            for path in named_by.get("/".join(parts[i:]), ()):
                if path not in found:
                    found.add(path)
                    if path.endswith(".h"):
                        todo.append(path)
    return found


def flags_digest(entries, root):
    """A digest of every distinct compile command of the entries, less the file, its outputs and
    -Werror (a warning is a finding either way)."""
    root_real = os.path.realpath(root)
    commands = set()
    for e in entries:
        args = [a for a in without_outputs(command_of(e))
                if os.path.basename(a) != os.path.basename(e["file"]) and not a.startswith("-Werror")]
        commands.add("\0".join(args).replace(root_real, "<root>").replace(root, "<root>"))
    return hashlib.sha256("\n".join(sorted(commands)).encode()).hexdigest()


def scope_since(root, record_path, version, flags):
    """The paths (relative to root) to tidy, or None for the whole tree; says why on stdout."""
    record = read_record(record_path)
    commit = record.get("commit")
    why = None
    if not commit:
        why = "no record of a whole-tree run"
    elif git(root, "merge-base", "--is-ancestor", commit, "HEAD") is None:
        why = "the recorded commit %s is not in this history" % commit[:12]
    elif record.get("clang-tidy") != version:
        why = "another clang-tidy than the recorded run's"
    elif record.get("flags") != flags:
        why = "the sources' compile flags changed"
    else:
        changed = changed_since(root, commit)
        triggers = sorted(p for p in changed if WHOLE_TREE_TRIGGERS.search(p))
        if triggers:
            why = "%s changed" % ", ".join(triggers[:3])
    if why:
        print("clang-tidy: the whole tree (%s)" % why)
        return None
    headers = [p for p in changed if p.endswith(".h")]
    scope = {p for p in changed if p.endswith(".cpp")} | includers(root, headers)
    print("clang-tidy: what changed since %s, the last whole-tree run (%d changed files)" % (commit[:12], len(changed)))
    return scope


def write_record(root, record_path, version, head, flags):
    with open(record_path, "w") as f:
        f.write("# The newest commit whose every source under src/ and platform/ was clang-tidy clean, and the\n")
        f.write("# clang-tidy that checked it (scripts/lint --all --record); scripts/lint --all tidies what\n")
        f.write("# changed since.\n")
        f.write("commit %s\nclang-tidy %s\nflags %s\n" % (head, version, flags))
    print("clang-tidy: recorded %s as tidied whole" % head[:12])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("path_regex")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--cache", default=os.path.join(
        os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "tvapp-tidy"))
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--since", metavar="RECORD")
    mode.add_argument("--record", metavar="RECORD")
    opts = parser.parse_args()

    with open(os.path.join(opts.build_dir, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if re.search(opts.path_regex, e["file"])]
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True).stdout
    root = os.path.dirname(os.path.abspath(opts.build_dir.rstrip("/")))
    while root != "/" and not os.path.exists(os.path.join(root, ".clang-tidy")):
        root = os.path.dirname(root)
    # The version's first line names it (the others describe the host).
    version_line = version.strip().splitlines()[0] if version.strip() else ""
    flags = flags_digest(entries, root)
    if opts.since:
        scope = scope_since(root, opts.since, version_line, flags)
        if scope is not None:
            entries = [e for e in entries if os.path.relpath(os.path.realpath(e["file"]), os.path.realpath(root)) in scope]
    # The commit is read before any file is: a commit made during the run is not the one tidied.
    head = (git(root, "rev-parse", "HEAD") or "").strip()
    if opts.record and git(root, "status", "--porcelain", "--untracked-files=no", "--", "src", "platform", ".clang-tidy"):
        print("clang-tidy: the sources differ from HEAD; nothing is recorded")
        opts.record = None
    with open(os.path.join(root, ".clang-tidy"), "rb") as f:
        config = f.read()
    os.makedirs(opts.cache, exist_ok=True)
    root_bytes = root.encode()

    def check(entry):
        args = command_of(entry)
        text = preprocessed(args, entry["directory"])
        key = None
        if text is not None:
            h = hashlib.sha256()
            command = "\0".join(without_outputs(args)).encode().replace(root_bytes, b"<root>")
            for part in (version.encode(), config, command, text.replace(root_bytes, b"<root>")):
                h.update(hashlib.sha256(part).digest())
            key = os.path.join(opts.cache, h.hexdigest())
            if os.path.exists(key):
                with open(key) as f:
                    return entry["file"], f.read(), True
        out = tidy(entry["file"], opts.build_dir, [])
        if key is not None:
            tmp = key + ".%d" % os.getpid()
            with open(tmp, "w") as f:
                f.write(out)
            os.replace(tmp, key)
        return entry["file"], out, False

    findings = cached = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=opts.jobs) as pool:
        for path, out, was_cached in pool.map(check, entries):
            cached += was_cached
            if FINDING.search(out):
                findings += 1
                sys.stdout.write(out if out.endswith("\n") else out + "\n")
    print("clang-tidy: %d files (%d from the cache), %d with findings" % (len(entries), cached, findings))
    if opts.record and not findings:
        write_record(root, opts.record, version_line, head, flags)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
