#!/usr/bin/env python3
"""Writes the result codes of result_codes.txt where they are used.

    gen_result_codes.py --list LIST --header HEADER --cpp OUT   (the build)
    gen_result_codes.py --update-header                         (after an edit)

The build writes OUT, the C++ table, and fails when the result block of
HEADER differs from what LIST gives; --update-header rewrites that block in
include/dravenix.h. Nothing else of the header is touched.
"""
import argparse
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
BEGIN = "/* ---- Result codes: written by src/exports/gen_result_codes.py from"
END = "/* ---- End of the result codes ---- */"
NAME = re.compile(r"^[A-Z][A-Z0-9_]*$")


class ListError(Exception):
    pass


def parse(path):
    """Sections in order: {'family': key or None, 'heading': [...], 'entries': [(name, value, text)]}."""
    sections = []
    values = {}
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        where = f"{path.name}:{number}"
        if not line or line.startswith("#"):
            continue
        if line.startswith("@family") or line == "@names":
            parts = line.split()
            if parts[0] == "@family" and (len(parts) != 2 or not re.match(r"^[A-Z][A-Za-z0-9]*$", parts[1])):
                raise ListError(f"{where}: '@family Key' expected")
            sections.append({"family": parts[1] if parts[0] == "@family" else None, "heading": [], "entries": []})
            continue
        if not sections:
            raise ListError(f"{where}: an entry before the first @family or @names")
        section = sections[-1]
        if line.startswith(">"):
            if section["entries"]:
                raise ListError(f"{where}: a heading line after the section's entries")
            section["heading"].append(line[1:].strip())
            continue
        parts = line.split(None, 2)
        if len(parts) != 3 or not NAME.match(parts[0]) or not re.match(r"^-?\d+$", parts[1]):
            raise ListError(f"{where}: 'NAME VALUE MEANING' expected")
        name, value, text = "DRAVENIX_" + parts[0], int(parts[1]), parts[2]
        if "*/" in text or '"' in text or "\\" in text:
            raise ListError(f"{where}: a meaning cannot hold */, a quote or a backslash")
        if name in values and values[name] != value:
            raise ListError(f"{where}: {name} was {values[name]} before")
        for other in section["entries"]:
            if other[1] == value and section["family"] is not None:
                raise ListError(f"{where}: {value} twice in family {section['family']}")
        values.setdefault(name, value)
        section["entries"].append((name, value, text))
    return sections


def header_block(sections, list_name):
    out = [BEGIN, f" * {list_name}; edit the list, not this block. ---- */"]
    defined = set()
    for s in sections:
        new = [e for e in s["entries"] if e[0] not in defined]
        if not new and not s["heading"]:
            continue
        out.append("")
        if s["heading"]:
            out.append("/* " + "\n * ".join(s["heading"]) + " */")
        for name, value, text in new:
            shown = f"({value})" if value < 0 else str(value)
            line = f"#define {name} {shown} /* {text} */"
            if len(line) > 110:  # the meaning goes above a long name
                line = f"/* {text} */\n#define {name} {shown}"
            out.append(line)
            defined.add(name)
    out.append("")
    out.append(END)
    return "\n".join(out) + "\n"


def cpp_table(sections):
    out = ["// Written by gen_result_codes.py from result_codes.txt: edit the list.", ""]
    seen = set()
    for s in sections:
        for name, value, _ in s["entries"]:
            if name not in seen:
                seen.add(name)
                out.append(f'static_assert({name} == {value}, "{name} differs from result_codes.txt");')
    out.append("")
    out.append("#define DRAVENIX_RESULT_ROWS \\")
    rows = []
    for s in sections:
        if s["family"] is None:
            continue
        for name, _, text in s["entries"]:
            rows.append(f'  {{ResultFamily::{s["family"]}, {name}, "{name}", "{text}"}},')
    out.append(" \\\n".join(rows))
    return "\n".join(out) + "\n"


def split_header(text):
    start = text.find(BEGIN)
    stop = text.find(END)
    if start < 0 or stop < start:
        raise ListError("the header has no result block (its first and last lines are written by this script)")
    return text[:start], text[start:stop + len(END) + 1], text[stop + len(END) + 1:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", type=Path, default=HERE / "result_codes.txt")
    parser.add_argument("--header", type=Path, default=HERE.parent.parent / "include" / "dravenix.h")
    parser.add_argument("--cpp", type=Path)
    parser.add_argument("--update-header", action="store_true")
    args = parser.parse_args()
    try:
        sections = parse(args.list)
        block = header_block(sections, "src/exports/result_codes.txt")
        before, current, after = split_header(args.header.read_text(encoding="utf-8"))
        if args.update_header:
            if current != block:
                args.header.write_text(before + block + after, encoding="utf-8")
        elif current != block:
            raise ListError(f"{args.header} does not match {args.list.name}: "
                            "run python3 src/exports/gen_result_codes.py --update-header")
        if args.cpp is not None:
            text = cpp_table(sections)
            if not args.cpp.exists() or args.cpp.read_text(encoding="utf-8") != text:
                args.cpp.write_text(text, encoding="utf-8")
    except ListError as e:
        print(f"gen_result_codes.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
