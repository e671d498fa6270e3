#!/usr/bin/env python3
"""Holds debian/copyright to the tree it describes:

    packaging/copyright_check.py SOURCE_DIR [COPYRIGHT_FILE]

- every file of the tree falls under a Files paragraph (the last one whose patterns match it,
  as the format says);
- every pattern matches at least one file (a paragraph for a file that is gone says nothing);
- every licence a Files paragraph names has its text, there or in a License paragraph;
- a file that carries a copyright notice of its own (a line that begins with "Copyright",
  after any comment marks) falls under a paragraph that names that holder: a file taken from
  elsewhere cannot hide under the project's "Files: *".

The tree's files are git's where SOURCE_DIR is a git work tree, otherwise every file below it
but build trees (a folder with a CMakeCache.txt) and debhelper's own folders under debian/.
Prints each fault and exits 1 if there is any.
"""

import fnmatch
import os
import re
import subprocess
import sys


def paragraphs(text):
    """The file's paragraphs, each a dict of field name to value (continuation lines kept)."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and name:
                fields[name] += "\n" + line.strip()
            elif ":" in line:
                name, value = line.split(":", 1)
                fields[name.strip()] = value.strip()
        result.append(fields)
    return result


def tree_files(src):
    try:
        out = subprocess.run(
            ["git", "-C", src, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            check=True,
            capture_output=True,
        ).stdout.decode()
        return sorted(f for f in out.split("\0") if f and os.path.isfile(os.path.join(src, f)))
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for dirpath, dirnames, filenames in os.walk(src):
        rel = os.path.relpath(dirpath, src)
        dirnames[:] = [
            d
            for d in dirnames
            if d != ".git"
            and not os.path.exists(os.path.join(dirpath, d, "CMakeCache.txt"))
            and not (rel == "debian" and (d.startswith(".") or d in ("tmp", "propaideia")))
            and not (rel == "debian" and d.startswith("propaideia-"))
        ]
        for name in filenames:
            path = os.path.normpath(os.path.join(rel, name))
            if rel == "debian" and (name.startswith(("files", "debhelper")) or ".substvars" in name):
                continue
            files.append(path)
    return sorted(files)


def matches(pattern, path):
    # In this format * and ? also match a slash, which fnmatch's do; nothing else is special.
    return fnmatch.fnmatchcase(path, pattern.replace("[", "[[]"))


NOTICE = re.compile(r"^[\s/#*;\"'.\\-]*copyright\b\s*(?:\(c\)|©)?\s*(.*)$", re.IGNORECASE)


def notices(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read(200_000)
    except (UnicodeDecodeError, OSError):
        return []
    holders = []
    for line in text.splitlines():
        m = NOTICE.match(line)
        if not m or not re.match(r"\d{4}", m.group(1)):
            continue  # "Copyright" without a year after it is prose, not a notice
        holder = re.sub(r"^[\d,\s\-–]+(by\s+)?", "", m.group(1))
        holder = re.sub(r"\s*(\*/|-->)\s*$", "", holder)  # the end of a comment
        holder = re.sub(r"\.?\s*All Rights Reserved\.?$", "", holder, flags=re.IGNORECASE)
        holders.append(holder.strip(" ."))
    return holders


def main(argv):
    src = argv[1]
    copyright_file = argv[2] if len(argv) > 2 else os.path.join(src, "debian", "copyright")
    with open(copyright_file, encoding="utf-8") as f:
        paras = paragraphs(f.read())
    faults = []
    header, rest = paras[0], paras[1:]
    if not header.get("Format", "").startswith("https://www.debian.org/doc/packaging-manuals/"):
        faults.append("the first paragraph names no Format (machine-readable copyright)")
    stanzas = [p for p in rest if "Files" in p]
    licences = {p["License"].split("\n")[0] for p in rest if "Files" not in p and "License" in p}
    for s in stanzas:
        name, _, text = s.get("License", "").partition("\n")
        if not name:
            faults.append(f"Files: {s['Files']}: no License")
        elif not text and name not in licences:
            faults.append(f"Files: {s['Files']}: the licence {name} has no text")
        if not s.get("Copyright"):
            faults.append(f"Files: {s['Files']}: no Copyright")

    files = tree_files(src)
    used = set()
    rel_copyright = os.path.relpath(os.path.abspath(copyright_file), os.path.abspath(src))
    for path in files:
        governing = None
        for s in stanzas:
            for pattern in s["Files"].split():
                if matches(pattern, path):
                    governing = s
                    used.add((s["Files"], pattern))
        if governing is None:
            faults.append(f"{path}: no Files paragraph covers it")
            continue
        if path == rel_copyright:
            continue
        for holder in notices(os.path.join(src, path)):
            if holder.lower() not in governing["Copyright"].lower():
                faults.append(
                    f"{path}: its notice names '{holder}', but its paragraph "
                    f"(Files: {governing['Files']}) says Copyright: {governing['Copyright']}"
                )
    for s in stanzas:
        for pattern in s["Files"].split():
            if (s["Files"], pattern) not in used:
                faults.append(f"Files: {s['Files']}: the pattern {pattern} matches no file")

    for fault in faults:
        print(f"FAIL: {fault}", file=sys.stderr)
    if not faults:
        print(f"copyright: {len(files)} files, each covered by debian/copyright")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
