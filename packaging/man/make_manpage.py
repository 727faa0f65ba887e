#!/usr/bin/env python3
"""Makes dravenix(1) from the tool's own help, so the page follows the tool.

    make_manpage.py --tool PATH --sections dravenix.1.in --version V --output dravenix.1
    make_manpage.py --tool PATH --sections dravenix.1.in --version V --check dravenix.1

The tool's `--help` gives the name line, the global options and the list of
subcommands; `TOOL SUB --help` gives each subcommand's usage, positionals and
options (recursively, should a subcommand have subcommands of its own). The
sections file is roff with placeholders (@VERSION@, @SUMMARY@, @SYNOPSIS@,
@OPTIONS@, @COMMANDS@) and holds what help cannot say: the description, exit
status, environment and examples.

--check regenerates the page and fails when the given page differs from it
or lacks a subcommand or one of the sections a man page must have.
"""
import argparse
import difflib
import os
import re
import subprocess
import sys

REQUIRED_SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "EXIT STATUS", "ENVIRONMENT",
                     "EXAMPLES")
HEADING = re.compile(r"^([A-Za-z][A-Za-z ]*):\s*$")
ENTRY = re.compile(r"^  (\S.*?)(?:\s{2,}(\S.*))?$")


def run_help(tool, words):
    """The help text of `tool words... --help`, with the tool's path shown as its name."""
    env = dict(os.environ, COLUMNS="200", LC_ALL="C")
    done = subprocess.run([tool, *words, "--help"], capture_output=True, text=True, env=env, check=False)
    if done.returncode != 0:
        sys.exit(f"make_manpage: {' '.join([tool, *words])} --help exited with {done.returncode}: {done.stderr}")
    name = os.path.basename(tool)
    return done.stdout.replace(tool, name)


def parse_help(text):
    """Splits CLI11-style help into its first line, usage, sections of (term, text) entries and free text."""
    lines = text.splitlines()
    parsed = {"about": "", "usage": "", "sections": [], "notes": []}
    section = None
    for line in lines:
        if not line.strip():
            section = None
            continue
        if line.startswith("Usage:"):
            parsed["usage"] = line[len("Usage:"):].strip()
            continue
        heading = HEADING.match(line)
        if heading and not line.startswith(" "):
            section = (heading.group(1).strip(), [])
            parsed["sections"].append(section)
            continue
        entry = ENTRY.match(line)
        if section is not None and entry:
            term, desc = entry.group(1).strip(), (entry.group(2) or "").strip()
            if line.startswith("    ") and section[1]:  # continuation of the previous entry
                prev_term, prev_desc = section[1][-1]
                section[1][-1] = (prev_term, (prev_desc + " " + line.strip()).strip())
            else:
                section[1].append((term, desc))
            continue
        if not parsed["about"] and not parsed["usage"]:
            parsed["about"] = line.strip()
        else:
            parsed["notes"].append(line.strip())
    return parsed


def section_entries(parsed, name):
    for title, entries in parsed["sections"]:
        if title.lower() == name.lower():
            return entries
    return []


def esc(text):
    """Escapes text for roff: backslashes, hyphens, and a leading control character."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text[:1] in (".", "'"):
        text = "\\&" + text
    return text


def term_roff(term):
    """'--wait INT:INT in [1 - 60]' -> bold option names, italic value words."""
    words = term.split(" ")
    out = []
    for i, word in enumerate(words):
        if i == 0 or word.startswith("-"):
            out.append("\\fB" + ",".join(esc(w) for w in word.split(",")) + "\\fR")
        else:
            out.append("\\fI" + esc(word) + "\\fR")
    return " ".join(out)


def entries_roff(entries):
    out = []
    for term, desc in entries:
        out.append(".TP")
        out.append(term_roff(term))
        out.append(esc(desc) if desc else "\\&")
    return out


def commands_roff(tool, words, parsed):
    """One .SS per subcommand, recursively."""
    out = []
    for name, _ in section_entries(parsed, "Subcommands"):
        sub_words = [*words, name]
        sub = parse_help(run_help(tool, sub_words))
        out.append(".SS " + '"' + esc(sub["usage"] or " ".join([os.path.basename(tool), *sub_words])) + '"')
        if sub["about"]:
            out.append(esc(sub["about"]))
        for note in sub["notes"]:
            out.append(".PP")
            out.append(esc(note))
        for title in ("Positionals", "Options"):
            entries = [e for e in section_entries(sub, title) if e[0] != "-h,--help"]
            if entries:
                out.append(".PP")
                out.append(title + ":")
                out.extend(entries_roff(entries))
        out.extend(commands_roff(tool, sub_words, sub))
    return out


def make_page(tool, sections_path, version):
    top = parse_help(run_help(tool, []))
    name = os.path.basename(tool)
    about = top["about"]
    summary = about.split(": ", 1)[1] if about.startswith(name + ": ") else about
    synopsis = []
    for sub, _ in section_entries(top, "Subcommands"):
        usage = parse_help(run_help(tool, [sub]))["usage"] or f"{name} {sub}"
        synopsis.append(".br")
        synopsis.append(esc(usage))
    synopsis[:1] = []  # no break before the first line
    replacements = {
        "@VERSION@": version,
        "@SUMMARY@": esc(summary),
        "@SYNOPSIS@": "\n".join(synopsis),
        "@OPTIONS@": "\n".join(entries_roff(section_entries(top, "Options"))),
        "@COMMANDS@": "\n".join(commands_roff(tool, [], top)),
    }
    with open(sections_path, encoding="utf-8") as f:
        page = f.read()
    for key, value in replacements.items():
        page = page.replace(key, value)
    return page, [sub for sub, _ in section_entries(top, "Subcommands")]


def check(page, expected, subcommands):
    problems = []
    headings = set(re.findall(r'^\.SH "?([^"\n]+)"?$', page, re.M))
    problems += [f"no section {s}" for s in REQUIRED_SECTIONS if s not in headings]
    for sub in subcommands:
        if not re.search(r"^\.SS .*\b" + re.escape(esc(sub)) + r"\b", page, re.M):
            problems.append(f"no entry for the subcommand {sub}")
    if page != expected:
        diff = difflib.unified_diff(page.splitlines(), expected.splitlines(), "page", "from --help", lineterm="")
        problems.append("the page differs from what --help gives now:\n" + "\n".join(list(diff)[:60]))
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tool", required=True)
    ap.add_argument("--sections", required=True)
    ap.add_argument("--version", required=True)
    group = ap.add_mutually_exclusive_group(required=True)
    group.add_argument("--output")
    group.add_argument("--check")
    args = ap.parse_args()
    expected, subcommands = make_page(os.path.abspath(args.tool), args.sections, args.version)
    if not subcommands:
        sys.exit("make_manpage: the tool's --help lists no subcommands")
    if args.output:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(expected)
        return 0
    with open(args.check, encoding="utf-8") as f:
        page = f.read()
    problems = check(page, expected, subcommands)
    for p in problems:
        print(f"{args.check}: {p}", file=sys.stderr)
    if not problems:
        print(f"{args.check}: matches --help ({len(subcommands)} subcommands)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
