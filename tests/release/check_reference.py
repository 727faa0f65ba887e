#!/usr/bin/env python3
"""Fails when the reference and the exports part.

    check_reference.py SOURCE_DIR

The exports are read from Dravenix.def (the 27 of dravenix.h and the
additions) and from every header in include/. Each must have a page
docs/reference/<Name>.md, and each page there must name an export: the list
of pages equals the list of exports. A page has the sections below, in this
order; its synopsis declares the export; its "Worst-case time" section
begins with "Worst-case time: N s" or "Worst-case time: N ms". The overview
docs/reference.md links every page, and the window messages and
notifications the header defines are described in the notifications page.
The follow-up table and the `type` table agree with src/diag/verdict_table.cpp.
"""
import re
import sys
from pathlib import Path

SECTIONS = ["Synopsis", "Description", "Parameters", "Return values", "Threading", "Worst-case time",
            "Example", "See also"]
# Pages of the reference that are not exports.
TOPICS = {"threads-and-lifetime", "diagnosis-follow-up", "notifications", "languages"}
WORST_CASE = re.compile(r"^Worst-case time: (\d+(?:\.\d+)?) (s|ms)$")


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


def page_sections(text):
    """The level-2 headings in order, each with the text under it."""
    found = []
    matches = list(re.finditer(r"^## +(.+?)\s*$", text, re.M))
    for i, m in enumerate(matches):
        end = matches[i + 1].start() if i + 1 < len(matches) else len(text)
        found.append((m.group(1), text[m.end():end]))
    return found


def worst_case(body):
    """The figure in seconds of a "Worst-case time" section, or None."""
    lines = [line for line in body.strip().splitlines()]
    if not lines:
        return None
    m = WORST_CASE.match(lines[0])
    if m is None:
        return None
    value = float(m.group(1))
    return value / 1000 if m.group(2) == "ms" else value


def check_page(name, text):
    problems = []
    sections = page_sections(text)
    headings = [h for h, _ in sections]
    if headings != SECTIONS:
        problems.append(f"sections {headings}, expected {SECTIONS}")
        return problems
    body = dict(sections)
    if not re.search(rf"\b{re.escape(name)}\s*\(", body["Synopsis"]):
        problems.append("the synopsis does not declare it")
    if worst_case(body["Worst-case time"]) is None:
        problems.append("the worst-case section does not begin with 'Worst-case time: N s' (or ms)")
    if not re.search(r"\bDRAVENIX_\w+|\breturns?\b|\bNone\b|\bnull\b|^\| *-?\d", body["Return values"], re.I | re.M):
        problems.append("its return values name no result")
    if "```c" not in body["Example"]:
        problems.append("its example has no C code")
    return problems


def header_values(header):
    return {m.group(1): int(m.group(2)) for m in re.finditer(r"#define (DRAVENIX_\w+) \(?(-?\d+)\)?", header)}


def verdict_rules(source, values):
    """code -> (address call, calls for a mask, type) from verdict_table.cpp."""
    # The table names the address calls by short aliases of AddressCall's values.
    calls = dict(re.findall(r"constexpr AddressCall (k\w+) = AddressCall::(k\w+);", source))
    rules = {}
    for m in re.finditer(r"\{(DRAVENIX_DIAGCODE_\w+), (k\w+), (true|false), (DRAVENIX_DIAGTYPE_\w+)\}", source):
        rules[values[m.group(1)]] = (calls.get(m.group(2), m.group(2)), m.group(3) == "true", values[m.group(4)])
    return rules


def table_rows(text, marker=""):
    """First cell -> the cells of each table row of the page that holds `marker`."""
    rows = {}
    for line in text.splitlines():
        if line.startswith("| ") and marker in line:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            rows.setdefault(cells[0], cells)
    return rows


def leading(cell):
    m = re.match(r"-?\d+", cell)
    return int(m.group()) if m else None


def check_follow_up(root, header, text):
    """The follow-up table and the `type` table against the verdict table.

    A code the diagnosis settles on (0 and above, -41) calls for a recommendation
    and an address send exactly as its rule says, for a mask send when its rule
    says so, and has the rule's type; the codes that settle on nothing give
    DRAVENIX_DIAG_NOT_DONE in all three."""
    values = header_values(header)
    rules = verdict_rules((root / "src/diag/verdict_table.cpp").read_text(), values)
    not_done = str(values["DRAVENIX_DIAG_NOT_DONE"])
    not_called = str(values["DRAVENIX_DIAG_NOT_CALLED_FOR"])
    rows = table_rows(text)
    problems = []
    for code, (address, mask, kind) in sorted(rules.items()):
        row = rows.get(str(code))
        if row is None or len(row) != 7:
            problems.append(f"code {code}: no row of seven cells")
            continue
        settles = code >= 0 or code == values["DRAVENIX_DIAGCODE_UNICAST_UNREADABLE"]
        if leading(row[1]) != kind:
            problems.append(f"code {code}: type {row[1]!r}, the code gives {kind}")
        if not settles:
            if [row[4], row[5], row[6]] != [not_done] * 3:
                problems.append(f"code {code}: settles on no device, so every follow-up gives {not_done}")
            continue
        if (row[4] == "0, empty") != (address == "kNone"):
            problems.append(f"code {code}: recommendation {row[4]!r} against {address}")
        if (row[5] == not_called) != (address == "kNone"):
            problems.append(f"code {code}: address send {row[5]!r} against {address}")
        if address == "kAddressOnly" and "mask" in row[5]:
            problems.append(f"code {code}: the address send writes no mask")
        if address == "kWithHostMask" and "host's mask" not in row[5]:
            problems.append(f"code {code}: the address send writes the host's mask")
        if (row[6] == not_called) == mask:
            problems.append(f"code {code}: mask send {row[6]!r}, the code {'calls' if mask else 'does not call'} for it")
    by_mac = rows.get("-1, by MAC")
    if by_mac is None or rules[values["DRAVENIX_DIAGCODE_NOT_FOUND"]][0] != "kWithHostSubnet" or \
            by_mac[6] != not_called or "host subnet" not in by_mac[5]:
        problems.append("the row '-1, by MAC' does not say what a send to an unseen device writes")
    return problems


def check_types(root, header, text):
    """languages.md's `type` table: the codes of each type, against the verdict table."""
    values = header_values(header)
    rules = verdict_rules((root / "src/diag/verdict_table.cpp").read_text(), values)
    problems = []
    for kind in range(1, 5):
        row = next((r for r in table_rows(text, "DRAVENIX_DIAGTYPE_").values() if r[0] == str(kind)), None)
        codes = sorted(code for code, rule in rules.items() if rule[2] == kind)
        listed = sorted(int(c) for c in re.findall(r"-?\d+", row[-1])) if row else None
        if listed != codes:
            problems.append(f"languages.md: type {kind} lists codes {listed}, the code gives {codes}")
    return problems


def main():
    root = Path(sys.argv[1])
    exports = def_exports((root / "src/exports/Dravenix.def").read_text())
    headers = sorted((root / "include").glob("*.h"))
    main_header = (root / "include/dravenix.h").read_text()
    # The additions beside the 27, each in a header of its own.
    additions = []
    for header in headers:
        names = header_exports(header.read_text())
        if header.name != "dravenix.h":
            additions += names
        exports += [n for n in names if n not in exports]

    pages_dir = root / "docs/reference"
    pages = {p.stem: p for p in pages_dir.glob("*.md")}
    problems = []
    for name in exports:
        if name not in pages:
            problems.append(f"{name}: no page docs/reference/{name}.md")
    for stem in sorted(pages):
        if stem not in exports and stem not in TOPICS:
            problems.append(f"docs/reference/{stem}.md: names no export")
    for name in exports:
        if name in pages:
            problems += [f"docs/reference/{name}.md: {p}" for p in check_page(name, pages[name].read_text("utf-8"))]
    for topic in sorted(TOPICS):
        if topic not in pages:
            problems.append(f"docs/reference/{topic}.md is missing")

    overview = (root / "docs/reference.md").read_text(encoding="utf-8")
    for stem in sorted(set(exports) | TOPICS):
        if f"reference/{stem}.md" not in overview:
            problems.append(f"docs/reference.md: no link to reference/{stem}.md")
    notifications = pages.get("notifications")
    notified = notifications.read_text("utf-8") if notifications else ""
    for macro in re.findall(r"#define (DRAVENIX_(?:MSG|NOTIFY)_\w+)", main_header):
        if macro not in notified:
            problems.append(f"{macro}: not described in docs/reference/notifications.md")

    for topic, check in (("diagnosis-follow-up", check_follow_up), ("languages", check_types)):
        if topic in pages:
            problems += [f"docs/reference/{topic}.md: {p}" if not p.startswith("languages.md") else p
                         for p in check(root, main_header, pages[topic].read_text("utf-8"))]

    for p in problems:
        print(f"check_reference: {p}", file=sys.stderr)
    core = len(set(exports) - set(additions))
    if core != 27:
        print(f"check_reference: expected the 27 exports, read {core}", file=sys.stderr)
        return 1
    if problems:
        return 1
    print(f"check_reference: {len(set(exports))} exports, each with its page")
    return 0


if __name__ == "__main__":
    sys.exit(main())
