#!/usr/bin/env python3
"""Fails when an export of the C ABI has no entry in the reference.

    check_reference.py SOURCE_DIR

The exports are read from Dravenix.def (the 27 and the additions of
dravenix_search_stats.h, dravenix_range.h and dravenix_config.h) and from the headers; each must
have a heading of its own in docs/reference.md ("### Name") with text under
it that names at least one of its results. The window messages and
notifications the header defines must be described too.
"""
import re
import sys
from pathlib import Path


def def_exports(text):
    names = []
    in_exports = False
    for line in text.splitlines():
        line = line.split(";", 1)[0].strip()
        if not line:
            continue
        if line.upper() == "EXPORTS":
            in_exports = True
            continue
        if in_exports:
            names.append(re.sub(r"@\d+.*$", "", line.split()[0]))
    return names


def header_exports(text):
    return re.findall(r"^DRAVENIX_API\s+[^;(]*?\b(\w+)\s*\(", text, re.M)


def sections(text):
    """Heading name -> the text up to the next heading of the same or a higher level."""
    found = {}
    matches = list(re.finditer(r"^(#{2,4}) +`?(\w+)`?.*$", text, re.M))
    for i, m in enumerate(matches):
        level = len(m.group(1))
        end = len(text)
        for n in matches[i + 1:]:
            if len(n.group(1)) <= level:
                end = n.start()
                break
        found[m.group(2)] = text[m.end():end]
    return found


def main():
    root = Path(sys.argv[1])
    exports = def_exports((root / "src/exports/Dravenix.def").read_text())
    header = (root / "include/dravenix.h").read_text()
    exports += [n for n in header_exports(header) if n not in exports]
    # The additions beside the C ABI, each in a header of its own.
    additions = []
    for extra in ("include/dravenix_search_stats.h", "include/dravenix_range.h", "include/dravenix_config.h"):
        names = header_exports((root / extra).read_text())
        additions += names
        exports += [n for n in names if n not in exports]
    reference = (root / "docs/reference.md").read_text(encoding="utf-8")
    found = sections(reference)
    problems = []
    for name in exports:
        body = found.get(name)
        if body is None:
            problems.append(f"{name}: no entry (a '### {name}' heading)")
        elif not re.search(r"\bDRAVENIX_\w+|\breturns?\b|\bResults?\b", body, re.I):
            problems.append(f"{name}: its entry names no result")
    for macro in re.findall(r"#define (DRAVENIX_(?:MSG|NOTIFY)_\w+)", header):
        if macro not in reference:
            problems.append(f"{macro}: the message is not described")
    for p in problems:
        print(f"docs/reference.md: {p}", file=sys.stderr)
    if len(set(exports) - set(additions)) != 27:
        print(f"check_reference: expected the 27 exports, read {len(set(exports) - set(additions))}", file=sys.stderr)
        return 1
    if problems:
        return 1
    print(f"docs/reference.md: all {len(set(exports))} exports have an entry")
    return 0


if __name__ == "__main__":
    sys.exit(main())
