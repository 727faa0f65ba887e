#!/usr/bin/env python3
"""The range benchmark's plot: wall time against rate for each tool, drawn
from the table in bench/results/range.md, written as a small SVG (no plotting
library needed).

    bench/plot_range.py [RANGE_MD [SVG]]   (default: bench/results/range.md, range.svg beside it)
"""
import math
import os
import re
import sys
from xml.sax.saxutils import escape

ADDRESSES = 65534  # the /16 behind the router, less its network and broadcast addresses
WAIT = 2
TOOLS = [  # table name prefix, label, colour, marker
    ("dravenix", "dravenix search --range", "#1f77b4", "circle"),
    ("onesixtyone", "onesixtyone", "#ff7f0e", "square"),
    ("nmap", "nmap -sU -p161", "#2ca02c", "triangle"),
]
W, H = 680, 400
LEFT, RIGHT, TOP, BOTTOM = 70, 200, 40, 55


def read_table(path):
    """Rows of the Markdown table: (rate, tool, found, wall s)."""
    rows = []
    with open(path) as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) < 4 or not re.fullmatch(r"[\d,]+", cells[0]):
                continue
            rows.append((int(cells[0].replace(",", "")), cells[1], int(cells[2].replace(",", "")), float(cells[3])))
    return rows


def log_scale(lo, hi, a, b):
    span = math.log10(hi) - math.log10(lo)
    return lambda v: a + (math.log10(v) - math.log10(lo)) / span * (b - a)


def marker(kind, x, y, colour, hollow):
    fill = "white" if hollow else colour
    style = f'fill="{fill}" stroke="{colour}" stroke-width="1.5"'
    if kind == "circle":
        return f'<circle cx="{x:.1f}" cy="{y:.1f}" r="4.5" {style}/>'
    if kind == "square":
        return f'<rect x="{x - 4:.1f}" y="{y - 4:.1f}" width="8" height="8" {style}/>'
    return f'<polygon points="{x:.1f},{y - 5:.1f} {x - 5:.1f},{y + 4:.1f} {x + 5:.1f},{y + 4:.1f}" {style}/>'


def plot(rows, svg_path, source):
    rates = sorted({r[0] for r in rows})
    walls = [r[3] for r in rows] + [ADDRESSES / r + WAIT for r in rates]
    x = log_scale(min(rates) / 1.5, max(rates) * 1.5, LEFT, W - RIGHT)
    y_lo, y_hi = 10 ** math.floor(math.log10(min(walls))), 10 ** math.ceil(math.log10(max(walls)))
    y = log_scale(y_lo, y_hi, H - BOTTOM, TOP)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}" '
           'font-family="sans-serif" font-size="12">',
           f'<rect width="{W}" height="{H}" fill="white"/>',
           f'<text x="{(LEFT + W - RIGHT) / 2:.0f}" y="22" text-anchor="middle" font-size="14">'
           'A /16 behind a router, 2,000 printers: wall time against rate</text>']
    # Grid and axes.
    decade = y_lo
    while decade <= y_hi:
        for k in range(1, 10):
            v = decade * k
            if v > y_hi:
                break
            out.append(f'<line x1="{LEFT}" x2="{W - RIGHT}" y1="{y(v):.1f}" y2="{y(v):.1f}" stroke="#ddd" '
                       f'stroke-width="{1 if k == 1 else 0.5}"/>')
        out.append(f'<text x="{LEFT - 6}" y="{y(decade) + 4:.1f}" text-anchor="end">{decade:g}</text>')
        decade *= 10
    for r in rates:
        out.append(f'<line x1="{x(r):.1f}" x2="{x(r):.1f}" y1="{TOP}" y2="{H - BOTTOM}" stroke="#ddd"/>')
        out.append(f'<text x="{x(r):.1f}" y="{H - BOTTOM + 16}" text-anchor="middle">{r:,}</text>')
    out.append(f'<rect x="{LEFT}" y="{TOP}" width="{W - RIGHT - LEFT}" height="{H - BOTTOM - TOP}" '
               'fill="none" stroke="#444"/>')
    out.append(f'<text x="{(LEFT + W - RIGHT) / 2:.0f}" y="{H - 14}" text-anchor="middle">'
               'rate asked, datagrams a second (log)</text>')
    out.append(f'<text transform="translate(18 {(TOP + H - BOTTOM) / 2:.0f}) rotate(-90)" text-anchor="middle">'
               'wall time, s (log)</text>')
    # The floor: every address asked at the rate, then the wait.
    floor = " ".join(f"{x(r):.1f},{y(ADDRESSES / r + WAIT):.1f}" for r in rates)
    out.append(f'<polyline points="{floor}" fill="none" stroke="#888" stroke-dasharray="4 3"/>')
    legend = [("addresses / rate + wait", "#888", None, False)]
    for prefix, label, colour, kind in TOOLS:
        points = sorted((r[0], r[3], r[2], r[1]) for r in rows if r[1].startswith(prefix))
        if not points:
            continue
        out.append('<polyline points="' + " ".join(f"{x(p[0]):.1f},{y(p[1]):.1f}" for p in points) +
                   f'" fill="none" stroke="{colour}" stroke-width="1.5"/>')
        for rate, wall, found, name in points:
            missed = found < 2000
            out.append(f'<g><title>{escape(name)} at {rate:,}/s: {found:,} found, {wall} s</title>' +
                       marker(kind, x(rate), y(wall), colour, missed) + "</g>")
        legend.append((label, colour, kind, False))
    legend.append(("hollow: some not found", "#444", "circle", True))
    for i, (label, colour, kind, hollow) in enumerate(legend):
        ly = TOP + 12 + i * 20
        lx = W - RIGHT + 14
        if kind is None:
            out.append(f'<line x1="{lx}" x2="{lx + 20}" y1="{ly}" y2="{ly}" stroke="{colour}" stroke-dasharray="4 3"/>')
        else:
            out.append(f'<line x1="{lx}" x2="{lx + 20}" y1="{ly}" y2="{ly}" stroke="{colour}"/>' if not hollow else "")
            out.append(marker(kind, lx + 10, ly, colour, hollow))
        out.append(f'<text x="{lx + 26}" y="{ly + 4}">{escape(label)}</text>')
    out.append(f'<text x="{W - 8}" y="{H - 4}" text-anchor="end" font-size="9" fill="#888">'
               f'from {escape(source)} by bench/plot_range.py</text>')
    out.append("</svg>")
    with open(svg_path, "w") as f:
        f.write("\n".join(line for line in out if line) + "\n")


def main(argv):
    md = argv[1] if len(argv) > 1 else "bench/results/range.md"
    svg = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(md), "range.svg")
    rows = read_table(md)
    if not rows:
        print(f"plot_range.py: no table rows in {md}", file=sys.stderr)
        return 2
    plot(rows, svg, os.path.basename(md))
    print(f"plot_range.py: wrote {svg}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
