#!/usr/bin/env python3
"""Runs clang-tidy on the sources of a compile database whose paths match a pattern, with a cache.

A file's result is kept under a key made of the clang-tidy version, the .clang-tidy file, the
compile command (less its output paths) and the file's preprocessed text, which holds every
header it includes: any change to what clang-tidy would read gives a new key. The checkout's own
folder is left out of the key, so another clone of the same tree finds the same results. A
second run on an unchanged tree only preprocesses. Prints every finding; exit status 1 when there is any.

usage: tidy-cached.py BUILD_DIR PATH_REGEX [--jobs N] [--cache DIR]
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("path_regex")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--cache", default=os.path.join(
        os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "tvapp-tidy"))
    opts = parser.parse_args()

    with open(os.path.join(opts.build_dir, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if re.search(opts.path_regex, e["file"])]
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True).stdout
    root = os.path.dirname(os.path.abspath(opts.build_dir.rstrip("/")))
    while root != "/" and not os.path.exists(os.path.join(root, ".clang-tidy")):
        root = os.path.dirname(root)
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
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
