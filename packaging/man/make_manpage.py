#!/usr/bin/env python3
"""Makes a tool's man page from the tool's own description of its command line.

    make_manpage.py --tool PATH --template PAGE.in --version V --output PAGE
    make_manpage.py --tool PATH --template PAGE.in --version V --check PAGE
    make_manpage.py --render-only PAGE

`TOOL --describe-options` prints the options the tool's parser knows, as JSON
(the name, description, every option with its value name and description,
and the subcommands, recursively). The template is roff with placeholders
(@VERSION@, @SUMMARY@, @SYNOPSIS@, @OPTIONS@, @COMMANDS@) and holds what the
options cannot say: the description, exit status, environment, examples.
A block between the lines `.\" command NAME` and `.\" end` is what the page
says of subcommand NAME beyond its options (what it sends, its exit status, an
example); it is placed after that subcommand's options. Once a template has
such blocks, every subcommand needs one.

--check regenerates the page and fails when the given page differs from it,
when groff warns while rendering it (-ww), or when an option the parser
knows is missing from the rendered text or has no description there.
--render-only renders a page (one without a template) and fails on warnings.
"""
import argparse
import json
import os
import re
import subprocess
import sys


def describe(tool):
    done = subprocess.run([tool, "--describe-options"], capture_output=True, text=True, check=False,
                          env=dict(os.environ, LC_ALL="C"))
    if done.returncode != 0:
        sys.exit(f"make_manpage: {tool} --describe-options exited with {done.returncode}: {done.stderr}")
    return json.loads(done.stdout)


def esc(text):
    """Escapes text for roff: backslashes, hyphens, and a leading control character."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text[:1] in (".", "'"):
        text = "\\&" + text
    return text


def term(option):
    """-c, --community TEXT: bold names, italic value."""
    if option.get("positional"):
        return "\\fI" + esc(option["names"][0]) + "\\fR"
    names = ", ".join("\\fB" + esc(n) + "\\fR" for n in option["names"])
    value = option.get("value") or ""
    return names + (" \\fI" + esc(value) + "\\fR" if value else "")


def options_roff(options, skip=("--help",)):
    out = []
    for option in options:
        if any(n in skip for n in option["names"]):
            continue
        out += [".TP", term(option), esc(option["description"]) if option["description"] else "\\&"]
    return out


def synopsis_of(prog, app):
    words = [prog]
    for o in app["options"]:
        if o.get("required") and not o.get("positional"):
            words.append(o["names"][-1] + (" " + o["value"] if o.get("value") else ""))
    if any(not o.get("positional") and not o.get("required") for o in app["options"]):
        words.append("[OPTIONS]")
    for o in app["options"]:
        if o.get("positional"):
            name = o["names"][0] + ("..." if o.get("repeatable") else "")
            words.append(name if o.get("required") else f"[{name}]")
    if app.get("subcommands"):
        words.append("COMMAND")
    return " ".join(words)


COMMAND_BLOCK = re.compile(r'^\.\\" command (\S+)\n(.*?)^\.\\" end\n', re.M | re.S)


def command_blocks(template):
    """The template without its per-command blocks, and the blocks by subcommand name."""
    blocks = {}
    for m in COMMAND_BLOCK.finditer(template):
        if m.group(1) in blocks:
            sys.exit(f"make_manpage: two blocks for the command {m.group(1)}")
        blocks[m.group(1)] = m.group(2).rstrip("\n")
    return COMMAND_BLOCK.sub("", template), blocks


def commands_roff(prog, app, blocks=None):
    """One .SS per subcommand, its options as a list, then its block; recursive."""
    blocks = {} if blocks is None else blocks
    out = []
    for sub in app.get("subcommands", []):
        words = f"{prog} {sub['name']}"
        out += [".SS " + '"' + esc(synopsis_of(words, sub)) + '"']
        if sub["description"]:
            out.append(esc(sub["description"]))
        options = [o for o in sub["options"] if "-h" not in o["names"] and "--help" not in o["names"]]
        for title, part in (("Arguments:", [o for o in options if o.get("positional")]),
                            ("Options:", [o for o in options if not o.get("positional")])):
            if part:
                out += [".PP", title] + options_roff(part)
        if sub.get("footer"):
            out += [".PP", esc(sub["footer"])]
        if sub["name"] in blocks:
            out.append(blocks[sub["name"]])
        out += commands_roff(words, sub, blocks)
    return out


def make_page(desc, template, version):
    template, blocks = command_blocks(template)
    names = [sub["name"] for sub in desc.get("subcommands", [])]
    unknown = sorted(set(blocks) - set(names))
    if unknown:
        sys.exit(f"make_manpage: blocks for commands the tool does not have: {' '.join(unknown)}")
    missing = [n for n in names if n not in blocks]
    if blocks and missing:
        sys.exit(f"make_manpage: no block for the commands {' '.join(missing)}")
    prog = desc["name"]
    summary = desc["description"]
    if summary.startswith(prog + ": "):
        summary = summary[len(prog) + 2:]
    if desc.get("synopsis"):
        synopsis = [".B " + esc(prog), esc(desc["synopsis"])]
    else:
        synopsis = []
        for sub in desc.get("subcommands", []):
            synopsis += [".br", esc(synopsis_of(f"{prog} {sub['name']}", sub))]
        synopsis = synopsis[1:]  # no break before the first line
    replacements = {
        "@VERSION@": version,
        "@SUMMARY@": esc(summary),
        "@SYNOPSIS@": "\n".join(synopsis),
        "@OPTIONS@": "\n".join(options_roff(desc["options"], skip=())),
        "@COMMANDS@": "\n".join(commands_roff(prog, desc, blocks)),
    }
    page = template
    for key, value in replacements.items():
        page = page.replace(key, value)
    left = re.findall(r"@[A-Z]+@", page)
    if left:
        sys.exit(f"make_manpage: the template has unknown placeholders: {' '.join(sorted(set(left)))}")
    return page


def render(path):
    """The page as plain text, and groff's warnings (every kind: -ww)."""
    env = dict(os.environ, LC_ALL="C.UTF-8")
    done = subprocess.run(["groff", "-man", "-Tascii", "-ww", "-rHY=0", "-P-c", "-P-b", "-P-u", path],
                          capture_output=True, text=True, check=False, env=env)
    problems = [f"groff: {line}" for line in done.stderr.splitlines() if line.strip()]
    if done.returncode != 0:
        problems.append(f"groff exited with {done.returncode}")
    return done.stdout, problems


def flat(text):
    return " ".join(text.split())


def all_options(app, where=""):
    here = f"{where} {app['name']}".strip()
    for option in app["options"]:
        yield here, option
    for sub in app.get("subcommands", []):
        yield from all_options(sub, here)


def check(path, page, expected, desc):
    problems = []
    if page != expected:
        problems.append("the page differs from what the tool's options give now: rebuild it")
    text, render_problems = render(path)
    problems += render_problems
    body = flat(text)
    for here, option in all_options(desc):
        names = " ".join(option["names"])
        if not option["description"].strip():
            problems.append(f"{here} {names}: the parser gives it no description")
            continue
        if any(n in ("-h", "--help") for n in option["names"]) and here != desc["name"]:
            continue  # every command's help is said once, in COMMANDS
        if flat(option["description"]) not in body:
            problems.append(f"{here} {names}: its description is not in the rendered page")
        for name in option["names"]:
            if name not in body:
                problems.append(f"{here}: {name} is not in the rendered page")
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "SEE ALSO"):
        count = len(re.findall(r"^" + re.escape(heading) + r"$", text, re.M))
        if count != 1:
            problems.append(f"the section {heading} is there {count} times, not once")
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tool")
    ap.add_argument("--template")
    ap.add_argument("--version")
    group = ap.add_mutually_exclusive_group(required=True)
    group.add_argument("--output")
    group.add_argument("--check")
    group.add_argument("--render-only")
    args = ap.parse_args()
    if args.render_only:
        _, problems = render(args.render_only)
        for p in problems:
            print(f"{args.render_only}: {p}", file=sys.stderr)
        if not problems:
            print(f"{args.render_only}: renders without warnings")
        return 1 if problems else 0
    if not (args.tool and args.template and args.version):
        ap.error("--tool, --template and --version are needed")
    desc = describe(os.path.abspath(args.tool))
    desc["name"] = desc["name"] or os.path.basename(args.tool)
    with open(args.template, encoding="utf-8") as f:
        expected = make_page(desc, f.read(), args.version)
    if args.output:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(expected)
        return 0
    with open(args.check, encoding="utf-8") as f:
        page = f.read()
    problems = check(args.check, page, expected, desc)
    for p in problems:
        print(f"{args.check}: {p}", file=sys.stderr)
    if not problems:
        count = sum(1 for _ in all_options(desc))
        print(f"{args.check}: renders without warnings; all {count} options described")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
