#!/usr/bin/env python3
"""Reads the `#include "..."` graph of src/ and tools/ and fails on an edge
between layers that docs/architecture.md does not allow.

The allowed edges are the fenced block marked `layers` in that document, one
line per layer: `LAYER -> ALLOWED ...` (or `-> nothing`). A layer is a
directory under src/ (`snmp`), a tool (`tools/cli`), the public header
(`include`) or the build's generated headers (`generated`). Every include
must resolve to a file of the tree, and every layer must be listed.

  check_layers.py ROOT          check the tree at ROOT
  check_layers.py --self-test   check the checker on small made-up trees
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
FENCE = re.compile(r"^```layers\s*$(.*?)^```\s*$", re.M | re.S)
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inc", ".in")


def read_rules(doc_text):
    m = FENCE.search(doc_text)
    if not m:
        raise ValueError("no ```layers block in docs/architecture.md")
    rules = {}
    for line in m.group(1).splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if "->" not in line:
            raise ValueError("not 'LAYER -> ALLOWED ...': " + line)
        left, right = (part.strip() for part in line.split("->", 1))
        allowed = set(right.split()) - {"nothing"}
        rules[left] = allowed
    return rules


def layer_of(rel):
    parts = rel.split("/")
    if parts[0] == "src" and len(parts) > 2:
        return parts[1]
    if parts[0] == "tools" and len(parts) > 2:
        return "tools/" + parts[1]
    if parts[0] == "include":
        return "include"
    if parts[0] == "cmake":
        return "generated"  # configured into the build's generated/ directory
    return None


def resolve(root, including_rel, name):
    """The tree-relative path an include names, or None."""
    here = os.path.dirname(including_rel)
    candidates = [os.path.join(here, name), os.path.join("src", name), os.path.join("include", name)]
    # Configured files: NAME.in beside the includer, or among cmake/'s templates.
    candidates += [os.path.join(here, name + ".in"), os.path.join("cmake", name + ".in")]
    for c in candidates:
        if os.path.isfile(os.path.join(root, c)):
            return os.path.normpath(c)
    # Written by the build of the includer's own directory, whose CMakeLists.txt
    # names it under generated/: it belongs to that directory's layer.
    cmake_lists = os.path.join(here, "CMakeLists.txt")
    if os.path.isfile(os.path.join(root, cmake_lists)):
        with open(os.path.join(root, cmake_lists), encoding="utf-8") as fh:
            if "generated/" + name in fh.read():
                return cmake_lists
    # A tool's include directories name other tools' directories.
    tools = os.path.join(root, "tools")
    for tool in sorted(os.listdir(tools)) if os.path.isdir(tools) else []:
        c = os.path.join("tools", tool, name)
        if os.path.isfile(os.path.join(root, c)):
            return c
    return None


def check(root, rules):
    problems = []
    for top in ("src", "tools", "include"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for f in sorted(files):
                if not f.endswith(SOURCE_SUFFIXES):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, f), root).replace(os.sep, "/")
                src_layer = layer_of(rel)
                if src_layer not in rules:
                    problems.append(f"{rel}: layer '{src_layer}' is not in the layers block")
                    continue
                with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as fh:
                    text = fh.read()
                for name in INCLUDE.findall(text):
                    target = resolve(root, rel, name)
                    if target is None:
                        problems.append(f'{rel}: #include "{name}" names no file of the tree')
                        continue
                    dst_layer = layer_of(target.replace(os.sep, "/"))
                    if dst_layer == src_layer:
                        continue
                    if dst_layer not in rules[src_layer]:
                        problems.append(f'{rel}: #include "{name}" is an edge {src_layer} -> {dst_layer}, '
                                        f"which the layers block does not allow")
    return problems


def run(root):
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as fh:
        rules = read_rules(fh.read())
    for layer, allowed in rules.items():
        for a in allowed:
            if a not in rules:
                print(f"layers block: {layer} -> {a}, but {a} has no line of its own")
                return 1
    problems = check(root, rules)
    for p in problems:
        print(p)
    return 1 if problems else 0


def self_test():
    doc = "```layers\ninclude -> nothing\nlow -> include\nhigh -> low include\n```\n"
    cases = [
        # (files, expected number of problems, what it shows)
        ({"src/low/a.h": '#include "dravenix.h"\n', "src/high/b.cpp": '#include "low/a.h"\n#include "b.h"\n',
          "src/high/b.h": "", "include/dravenix.h": ""}, 0, "allowed edges and same-layer includes pass"),
        ({"src/low/a.h": '#include "high/b.h"\n', "src/high/b.h": "", "include/dravenix.h": ""}, 1,
         "an upward edge fails"),
        ({"src/low/a.h": '#include "gone.h"\n', "include/dravenix.h": ""}, 1, "an include of no file fails"),
        ({"src/other/a.h": "", "include/dravenix.h": ""}, 1, "a layer the block does not list fails"),
    ]
    failed = 0
    for files, expected, what in cases:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "docs", "architecture.md"), "w") as fh:
                fh.write(doc)
            for rel, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w") as fh:
                    fh.write(text)
            problems = check(root, read_rules(doc))
            if len(problems) != expected:
                print(f"self-test '{what}': {len(problems)} problem(s), expected {expected}: {problems}")
                failed = 1
    return failed


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        sys.exit(self_test())
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(run(sys.argv[1]))
