#!/usr/bin/env python3
"""Builds the string tables of every language from strings.txt.

Writes a C++ table (the Linux build's texts, UTF-8), a resource script with
one STRINGTABLE per language block under the block's resource language (the
Windows build's texts) and, for the Windows test host, a C header of the same
texts as wide strings to compare what the windows show with. Resource ids are languageIndex * 1000 + key; the key
numbers come from the StringKey enum of src/ui/strings.h.

The input is checked before anything is written: every block holds every key
once, no text is empty, and every text is written in its block's ANSI code page
and fits 254 bytes there (the Windows build loads texts into 255 characters).
"""

import argparse
import re
import sys

BLOCK_INDICES = [i for i in range(25) if i != 14]
TEXT_LIMIT = 254

# Resource language -> the LANGUAGE statement's symbols and their values.
LANGUAGES = {
    0x0409: ("LANG_ENGLISH", 0x09, "SUBLANG_ENGLISH_US", 0x01),
    0x0419: ("LANG_RUSSIAN", 0x19, "SUBLANG_DEFAULT", 0x01),
    0x0411: ("LANG_JAPANESE", 0x11, "SUBLANG_DEFAULT", 0x01),
    0x0804: ("LANG_CHINESE", 0x04, "SUBLANG_CHINESE_SIMPLIFIED", 0x02),
    0x040E: ("LANG_HUNGARIAN", 0x0E, "SUBLANG_DEFAULT", 0x01),
    0x0415: ("LANG_POLISH", 0x15, "SUBLANG_DEFAULT", 0x01),
    0x0405: ("LANG_CZECH", 0x05, "SUBLANG_DEFAULT", 0x01),
    0x0418: ("LANG_ROMANIAN", 0x18, "SUBLANG_DEFAULT", 0x01),
    0x0402: ("LANG_BULGARIAN", 0x02, "SUBLANG_DEFAULT", 0x01),
    0x041B: ("LANG_SLOVAK", 0x1B, "SUBLANG_DEFAULT", 0x01),
    0x0404: ("LANG_CHINESE", 0x04, "SUBLANG_CHINESE_TRADITIONAL", 0x01),
    0x041F: ("LANG_TURKISH", 0x1F, "SUBLANG_DEFAULT", 0x01),
    0x0412: ("LANG_KOREAN", 0x12, "SUBLANG_KOREAN", 0x01),
}

HEADER_RE = re.compile(r"^\[(\d+)\]\s+(.+?),\s*(0x[0-9A-Fa-f]{4}),\s*(cp\d+)\s*$")
ENTRY_RE = re.compile(r"^(IDS_[A-Z0-9_]+) = (.*)$")
KEY_RE = re.compile(r"^\s*(IDS_[A-Z0-9_]+)\s*=\s*(\d+)\s*,")


class InputError(Exception):
    pass


def read_keys(path):
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = KEY_RE.match(line)
            if m:
                keys[m.group(1)] = int(m.group(2))
    if sorted(keys.values()) != list(range(1, len(keys) + 1)) or not keys:
        raise InputError(f"{path}: the keys must be numbered 1..n without gaps")
    return keys


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            nxt = text[i + 1] if i + 1 < len(text) else ""
            if nxt not in ("r", "n", "\\"):
                raise InputError(f"{where}: unknown escape \\{nxt}")
            out.append({"r": "\r", "n": "\n", "\\": "\\"}[nxt])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_blocks(path, keys):
    blocks = []
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n").rstrip("\r")
            where = f"{path}:{number}"
            if not line.strip() or line.startswith("#"):
                continue
            m = HEADER_RE.match(line)
            if m:
                index, name, langid, codepage = int(m.group(1)), m.group(2), int(m.group(3), 16), m.group(4)
                if langid not in LANGUAGES:
                    raise InputError(f"{where}: no LANGUAGE statement known for 0x{langid:04X}")
                try:
                    "".encode(codepage)
                except LookupError:
                    raise InputError(f"{where}: unknown code page {codepage}") from None
                current = {"index": index, "name": name, "langid": langid, "codepage": codepage, "texts": {}}
                blocks.append(current)
                continue
            m = ENTRY_RE.match(line)
            if not m or current is None:
                raise InputError(f"{where}: expected a block header or 'IDS_NAME = text'")
            key, text = m.group(1), unescape(m.group(2), where)
            if key not in keys:
                raise InputError(f"{where}: unknown key {key}")
            if key in current["texts"]:
                raise InputError(f"{where}: {key} given twice in block {current['index']}")
            if not text.strip():
                raise InputError(f"{where}: empty text")
            try:
                encoded = text.encode(current["codepage"])
            except UnicodeEncodeError as e:
                raise InputError(f"{where}: {text[e.start:e.end]!r} is not in {current['codepage']}") from None
            if len(encoded) > TEXT_LIMIT or len(text.encode("utf-8")) > TEXT_LIMIT:
                raise InputError(f"{where}: longer than {TEXT_LIMIT} bytes")
            current["texts"][key] = text

    indices = [b["index"] for b in blocks]
    if indices != BLOCK_INDICES:
        raise InputError(f"{path}: blocks must be {BLOCK_INDICES} in order, found {indices}")
    for b in blocks:
        missing = sorted(set(keys) - set(b["texts"]), key=keys.get)
        if missing:
            raise InputError(f"{path}: block {b['index']} ({b['name']}) lacks {', '.join(missing)}")
    return blocks


def cpp_literal(text):
    out = []
    for c in text:
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\r":
            out.append("\\r")
        elif c == "\n":
            out.append("\\n")
        elif c == "?" and out and out[-1] in ("?", "\\?"):
            out.append("\\?")  # never a trigraph
        elif ord(c) < 0x20:
            out.append(f"\\{ord(c):03o}")
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def rc_literal(text):
    out = []
    for c in text:
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('""')
        elif c == "\r":
            out.append("\\r")
        elif c == "\n":
            out.append("\\n")
        elif ord(c) < 0x20:
            out.append(f"\\{ord(c):03o}")
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def ordered_texts(block, keys):
    return [(keys[k], block["texts"][k]) for k in sorted(keys, key=keys.get)]


def write_cpp(path, blocks, keys, source_name):
    lines = [
        f"// Generated from {source_name} by gen_strings.py: edit that file, not this one.",
        '#include "ui/string_table.h"',
        "",
        "namespace dravenix::ui {",
        "",
        "const StringBlock kStringBlocks[kLanguageBlockCount] = {",
    ]
    for b in blocks:
        lines.append(f"    // {b['name']}")
        lines.append(f"    {{{b['index']}, 0x{b['langid']:04X}, {{")
        for _, text in ordered_texts(b, keys):
            lines.append(f"        {cpp_literal(text)},")
        lines.append("    }},")
    lines += ["};", "", "}  // namespace dravenix::ui", ""]
    write(path, lines)


def write_rc(path, blocks, keys, source_name):
    lines = [
        f"// Generated from {source_name} by gen_strings.py: edit that file, not this one.",
        "// Resource id = language index * 1000 + key; each block under its own language.",
        "#pragma code_page(65001)",
        "#include <winresrc.h>",
        "",
    ]
    for b in blocks:
        prim, _, sub, _ = LANGUAGES[b["langid"]]
        lines += [
            f"// {b['index']} {b['name']}",
            f"LANGUAGE {prim}, {sub}",
            "STRINGTABLE",
            "BEGIN",
        ]
        for k, text in ordered_texts(b, keys):
            lines.append(f"  {b['index'] * 1000 + k}, {rc_literal(text)}")
        lines += ["END", ""]
    write(path, lines)


def write_wide_header(path, blocks, keys, source_name):
    count = max(keys.values())
    lines = [
        f"/* Generated from {source_name} by gen_strings.py: edit that file, not this one. */",
        "/* kSourceTexts[languageIndex][key]: the text every window should show; null where none. */",
        "#include <wchar.h>",
        f"#define SOURCE_TEXT_KEYS {count + 1}",
        f"static const wchar_t* const kSourceTexts[25][SOURCE_TEXT_KEYS] = {{",
    ]
    for b in blocks:
        texts = ", ".join("L" + cpp_literal(text) for _, text in ordered_texts(b, keys))
        lines.append(f"    [{b['index']}] = {{NULL, {texts}}},")
    lines += ["};", ""]
    write(path, lines)


def write(path, lines):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--keys", required=True, help="header with the StringKey enum")
    parser.add_argument("--source", required=True, help="strings.txt")
    parser.add_argument("--cpp", help="C++ table to write")
    parser.add_argument("--rc", help="resource script to write")
    parser.add_argument("--wide-header", help="C header of wide texts to write (test host)")
    args = parser.parse_args()

    # Sanity of the table above: each statement's symbols give its identifier.
    for langid, (_, prim, _, sub) in LANGUAGES.items():
        assert (sub << 10) | prim == langid, hex(langid)

    try:
        keys = read_keys(args.keys)
        blocks = read_blocks(args.source, keys)
    except (InputError, OSError) as e:
        print(f"gen_strings: {e}", file=sys.stderr)
        return 1
    source_name = "src/ui/strings/strings.txt"
    if args.cpp:
        write_cpp(args.cpp, blocks, keys, source_name)
    if args.rc:
        write_rc(args.rc, blocks, keys, source_name)
    if args.wide_header:
        write_wide_header(args.wide_header, blocks, keys, source_name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
