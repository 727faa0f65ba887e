#!/usr/bin/env python3
"""Runs every example of a man page template in a lab and compares the output.

    check_man_examples.py --lab DRAVENIX_LAB --scenario LAB.json --tool DRAVENIX --page PAGE.1.in [--show]

--show prints what each example printed, escaped for roff, to paste into the
page after a change (read it before you do).

An example in the template is a roff comment naming its group and the exit
status the page claims, then a no-fill block whose first line is the command
(a line ending in a backslash continues on the next) and whose other lines
are what the page shows it print:

    .\\" example first-day status=0
    .RS
    .nf
    $ dravenix search
    NAME ...
    .fi

Each group runs in a lab of its own (dravenix-lab, the scenario), its examples
in page order, so an example may build on the ones before it in its group.
What is compared is the shape: standard output then standard error, line by
line, with every run of digits read as one number and runs of blanks as one
blank (addresses a recommendation picks at random and column widths that
follow them may differ), and the exit status exactly.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

MARKER = re.compile(r'^\.\\" example (\S+) status=(\d+)$')


def unroff(line):
    """The text a roff line of a no-fill block shows."""
    line = line.replace("\\&", "").replace("\\-", "-").replace("\\(aq", "'").replace("\\(dq", '"')
    return line.replace("\\e", "\\")


def examples(page):
    """[(group, status, command, expected lines)] in page order."""
    found = []
    lines = page.splitlines()
    for i, line in enumerate(lines):
        m = MARKER.match(line)
        if not m:
            continue
        j = i + 1
        while j < len(lines) and lines[j] != ".nf":
            if lines[j].startswith('.\\" example'):
                sys.exit(f"line {i + 1}: an example marker without a no-fill block")
            j += 1
        block = []
        for k in range(j + 1, len(lines)):
            if lines[k] == ".fi":
                break
            block.append(unroff(lines[k]))
        if not block or not block[0].startswith("$ dravenix "):
            sys.exit(f"line {i + 1}: the example's block does not start with `$ dravenix ...`")
        command = block.pop(0)[2:]
        while command.endswith("\\") and block:  # a command continued on the next line
            command = command[:-1].rstrip() + " " + block.pop(0).strip()
        found.append((m.group(1), int(m.group(2)), command, block))
    return found


def roff(line):
    line = line.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + line if line[:1] in (".", "'") else line


def shape(lines):
    out = []
    for line in lines:
        line = re.sub(r"\d+", "9", line)
        line = re.sub(r"[ \t]+", " ", line).strip()
        out.append(line)
    while out and out[-1] == "":
        out.pop()
    return out


def run_group(tool, commands, result_path):
    """Inside the lab: every command of one group, in order."""
    # The examples send: only ever inside a lab's host namespace.
    if not os.environ.get("DRAVENIX_LAB_HOST_NS"):
        sys.exit("check_man_examples: --run-group runs only as the command of dravenix-lab")
    env = {k: v for k, v in os.environ.items() if not k.startswith("DRAVENIX_") or k.startswith("DRAVENIX_LAB_")}
    env["LC_ALL"] = "C.UTF-8"
    results = []
    for command in commands:
        argv = shlex.split(command)
        argv[0] = tool
        done = subprocess.run(argv, capture_output=True, text=True, timeout=120, env=env,
                              stdin=subprocess.DEVNULL)
        results.append({"stdout": done.stdout, "stderr": done.stderr, "status": done.returncode})
    with open(result_path, "w", encoding="utf-8") as f:
        json.dump(results, f)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tool", required=True)
    ap.add_argument("--page")
    ap.add_argument("--lab")
    ap.add_argument("--scenario")
    ap.add_argument("--show", action="store_true")
    ap.add_argument("--run-group", help=argparse.SUPPRESS)  # inside the lab: a JSON list of commands
    ap.add_argument("--results", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.run_group:
        run_group(args.tool, json.loads(args.run_group), args.results)
        return 0

    with open(args.page, encoding="utf-8") as f:
        found = examples(f.read())
    if not found:
        sys.exit(f"{args.page}: no examples")
    groups = []
    for example in found:
        if example[0] not in [g for g, _ in groups]:
            groups.append((example[0], []))
        next(items for g, items in groups if g == example[0]).append(example)

    problems = []
    for group, items in groups:
        with tempfile.NamedTemporaryFile(suffix=".json") as results:
            lab = [args.lab, "--quiet", args.scenario, "--", sys.executable, os.path.abspath(__file__),
                   "--tool", args.tool, "--run-group", json.dumps([c for _, _, c, _ in items]),
                   "--results", results.name]
            done = subprocess.run(lab, capture_output=True, text=True, timeout=600)
            if done.returncode != 0:
                problems.append(f"[{group}] the lab failed ({done.returncode}): {done.stderr.strip()}")
                continue
            with open(results.name, encoding="utf-8") as f:
                ran = json.load(f)
        for (_, status, command, expected), got in zip(items, ran):
            if args.show:
                print(f'.\\" example {group} status={got["status"]}\n$ {roff(command)}')
                print("\n".join(roff(l) for l in (got["stdout"] + got["stderr"]).splitlines()) + "\n")
            shown = shape(expected)
            printed = shape((got["stdout"] + got["stderr"]).splitlines())
            if got["status"] != status:
                problems.append(f"[{group}] {command}: exit status {got['status']}, the page says {status}")
            if printed != shown:
                raw = (got["stdout"] + got["stderr"]).splitlines()
                problems.append(f"[{group}] {command}: the output differs from the page's\n"
                                f"  page:    " + "\n           ".join(expected) + "\n"
                                f"  printed: " + "\n           ".join(raw))
        print(f"[{group}] {len(items)} example(s) run", file=sys.stderr if args.show else sys.stdout)
    for p in problems:
        print(f"{args.page}: {p}", file=sys.stderr)
    if not problems:
        print(f"{args.page}: all {len(found)} examples print what the page shows")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
