#!/usr/bin/env python3
"""The peers benchmark's working parts; bench/run_peers.sh drives them.

  run_peers.py scenario N FILE [TIMING]
                                      write a lab scenario of N printers (community "public");
                                      TIMING "latency" (default): each answers 1 to 20 ms late,
                                      seeded per address, as real devices spread their answers;
                                      "burst": every answer at once
  run_peers.py lab N RUNS RESULTS [TIMING]
                                      inside the lab's host namespace: run every tool RUNS
                                      times, interleaved, and append one JSON line per run
  run_peers.py report RESULTS MD PNG [README]
                                      the Markdown table (also on stdout, and into
                                      README's peers table), the plot

Each tool runs under bench_peer_run, whose wait4() gives its wall time and its
CPU time (user + system, its own and that of the children it reaped), and
whose preloaded own_peak.c its peak resident size: the largest VmHWM of the
tool's processes, each its own (not inherited from the process that started
it).
"""
import ipaddress
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

COMMUNITY = "public"
HOST = "10.22.0.1/15"
# One next hop for the whole segment: unicast to thousands of devices then
# needs one neighbour entry, not one each (the kernel's table, shared by all
# namespaces, holds about 1,000).
NEXT_HOP = "10.22.0.2"
FIRST_DEVICE = ipaddress.IPv4Address("10.23.0.0")
WAIT_SECONDS = 2
SWEEP_PARALLEL = 32
# The objects the search asks for; the sweep asks the same ones.
SEARCH_OIDS = [
    "1.3.6.1.4.1.4817.2.3.9.1.1.7.0",
    "1.3.6.1.2.1.1.5.0",
    "1.3.6.1.2.1.2.2.1.6.1",
    "1.3.6.1.4.1.4817.2.4.3.3906.1.3.0",
    "1.3.6.1.2.1.1.1.0",
    "1.3.6.1.2.1.1.6.0",
    "1.3.6.1.4.1.3906.2.3.4.5.2.6.0",
]
TOOLS = ["dravenix", "cups-snmp", "onesixtyone", "snmpget-sweep"]
STYLES = {"dravenix": ("o", "-"), "cups-snmp": ("s", "-"), "onesixtyone": ("^", "--"), "snmpget-sweep": ("D", ":")}
LABELS = {
    "dravenix": "dravenix search",
    "cups-snmp": "CUPS snmp backend",
    "onesixtyone": "onesixtyone",
    "snmpget-sweep": "snmpget sweep",
}
# A run that takes longer than this is stopped and counted as it stands.
RUN_LIMIT_SECONDS = 600
# Real devices answer over milliseconds; the burst case is the simulator
# answering everything at once, which tells a tool's receive buffer apart.
TIMINGS = ["latency", "burst"]
TIMING_LABELS = {"latency": "1-20 ms", "burst": "at once"}
LATENCY = {"minMs": 1, "maxMs": 20, "seed": 7}


def first_device(n):
    # Below a whole /16 the devices start at .0.1, as on an ordinary network.
    return FIRST_DEVICE if n >= 65536 else FIRST_DEVICE + 1


def device_addresses(n):
    start = int(first_device(n))
    return [str(ipaddress.IPv4Address(start + i)) for i in range(n)]


def write_scenario(n, path, timing="latency"):
    scenario = {
        "comment": f"Peers benchmark: {n} printers on one segment, read community public.",
        "readCommunity": COMMUNITY,
        "segments": [{"host": HOST, "anyip": True}],
        "devices": [{
            "ip": str(first_device(n)), "mac": "02:d7:3a:50:00:00", "count": n,
            "sysName": "PRN-PEER",
            "deviceId": "MFG:Dravenix;CMD:PCL,PJL,PS;MDL:DX-410;CLS:PRINTER;",
            "location": "Building C, floor 3",
            "description": "Dravenix DX-410 network printer",
            "model": "Dravenix DX-410",
            "productCode": 4352, "nodeType": 1,
        }],
    }
    if timing == "latency":
        scenario["latency"] = LATENCY
    with open(path, "w") as f:
        json.dump(scenario, f, indent=2)


def rcvbuf_errors():
    """UDP datagrams this namespace dropped for a full receive buffer, so far."""
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Udp:")]
    return int(rows[1][rows[0].index("RcvbufErrors")])


def run_measured(argv, env, stdout_path, usage_path):
    """Runs argv through bench_peer_run; returns (exit status, wall s, CPU s, peak RSS KiB)."""
    runner = os.environ["DRAVENIX_PEER_RUN"]
    with open(stdout_path, "wb") as out:
        proc = subprocess.Popen([runner, usage_path] + argv, env=env, stdout=out, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        try:
            proc.wait(timeout=RUN_LIMIT_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    try:
        with open(usage_path) as f:
            status, wall, cpu, rss = f.read().split()[:4]
        return int(status), float(wall), float(cpu), int(rss)
    except (OSError, ValueError):
        return proc.returncode, float(RUN_LIMIT_SECONDS), 0.0, 0


def count_dravenix(text):
    try:
        return len({d.get("mac") for d in json.loads(text)["devices"]})
    except (ValueError, KeyError, TypeError):
        return 0


def count_cups(text):
    # network socket://10.23.0.5 "make and model" "info" "device id" ""
    hosts = set()
    for line in text.splitlines():
        m = re.match(r"network \w+://([0-9.]+)", line)
        if m:
            hosts.add(m.group(1))
    return len(hosts)


def count_onesixtyone(text):
    return len({m.group(1) for m in re.finditer(rf"^([0-9.]+) \[{COMMUNITY}\] ", text, re.M)})


def count_sweep(text):
    first = "." + SEARCH_OIDS[0] + " "
    return sum(1 for line in text.splitlines() if line.startswith(first))


def serve_raw_port(stop_file):
    """A printer's raw port (9100) for every simulated address: accepts and
    closes, which is all the CUPS backend's probe looks for."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("0.0.0.0", 9100))
    server.listen(4096)
    server.settimeout(0.5)
    while not os.path.exists(stop_file):
        try:
            conn, _ = server.accept()
            conn.close()
        except socket.timeout:
            pass


def lab(n, runs, results_path, timing="latency"):
    host_ns = os.environ.get("DRAVENIX_LAB_HOST_NS")
    device_ns = os.environ.get("DRAVENIX_LAB_DEVICE_NS", "").split()
    if not host_ns or not device_ns:
        sys.exit("run_peers.py lab: run it as the command of dravenix-lab")
    interface = os.environ.get("DRAVENIX_LAB_HOST_IF_1", "h1")
    # A default route as an ordinary host has: the CUPS backend sends its
    # broadcast from an unbound socket, which needs a route to 255.255.255.255.
    for args in (["route", "replace", "10.22.0.0/15", "via", NEXT_HOP, "dev", interface, "onlink"],
                 ["route", "replace", "default", "via", NEXT_HOP, "dev", interface, "onlink"]):
        subprocess.run(["ip"] + args, check=True)

    work = tempfile.mkdtemp(prefix="dravenix-peers-")
    stop_file = os.path.join(work, "stop")
    listener = subprocess.Popen(["ip", "netns", "exec", device_ns[0], sys.executable, os.path.abspath(__file__),
                                 "serve-raw-port", stop_file])
    hosts = os.path.join(work, "hosts")
    with open(hosts, "w") as f:
        f.write("\n".join(device_addresses(n)) + "\n")
    communities = os.path.join(work, "communities")
    with open(communities, "w") as f:
        f.write(COMMUNITY + "\n")
    cups_root = os.path.join(work, "cups")
    os.mkdir(cups_root)
    with open(os.path.join(cups_root, "snmp.conf"), "w") as f:
        f.write(f"Address 255.255.255.255\nCommunity {COMMUNITY}\nHostNameLookups off\n")

    dravenix = os.environ["DRAVENIX_TOOL"]
    env = dict(os.environ)
    env["DRAVENIX_READ_COMMUNITY"] = COMMUNITY
    cups_env = dict(os.environ, CUPS_SERVERROOT=cups_root)
    commands = {
        "dravenix": ([dravenix, "search", "--json", "--wait", str(WAIT_SECONDS)], env, count_dravenix),
        "cups-snmp": (["/usr/lib/cups/backend/snmp"], cups_env, count_cups),
        "onesixtyone": (["onesixtyone", "-c", communities, "-i", hosts, "-w", os.environ.get("ONESIXTYONE_WAIT", "1")],
                        env, count_onesixtyone),
        "snmpget-sweep": (["xargs", "-a", hosts, "-P", str(SWEEP_PARALLEL), "-I", "{}",
                           "snmpget", "-v1", "-c", COMMUNITY, "-t", "1", "-r", "0", "-m", "", "-On", "-Oq", "{}"]
                          + SEARCH_OIDS, env, count_sweep),
    }
    skip = set(os.environ.get("PEERS_SKIP", "").split())
    time.sleep(0.3)  # the raw-port listener binds
    try:
        with open(results_path, "a") as results:
            for run in range(1, runs + 1):
                for tool in TOOLS:
                    if tool in skip:
                        continue
                    argv, tool_env, count = commands[tool]
                    out = os.path.join(work, "out")
                    drops = rcvbuf_errors()
                    status, wall, cpu, rss = run_measured(argv, tool_env, out, os.path.join(work, "usage"))
                    drops = rcvbuf_errors() - drops
                    with open(out, "rb") as f:
                        found = count(f.read().decode("utf-8", "replace"))
                    record = {"devices": n, "answers": timing, "tool": tool, "run": run, "found": found,
                              "wall": round(wall, 3), "cpu": round(cpu, 3), "rssKiB": rss, "status": status,
                              "rcvbufErrors": drops}
                    results.write(json.dumps(record) + "\n")
                    results.flush()
                    print(f"  {n} devices ({TIMING_LABELS[timing]}), run {run}, {LABELS[tool]}: {found} found, {wall:.2f} s, "
                          f"CPU {cpu:.2f} s, {rss / 1024:.1f} MiB, {drops} receive-buffer drops" +
                          (f", exit {status}" if status else ""),
                          flush=True)
    finally:
        open(stop_file, "w").close()
        listener.wait(timeout=10)


def summarise(records):
    by = {}
    for r in records:
        # Runs from before the timing was recorded had every answer at once.
        by.setdefault((r["devices"], r.get("answers", "burst"), r["tool"]), []).append(r)
    return by


def span(values, fmt):
    lo, hi = min(values), max(values)
    return fmt.format(lo) if fmt.format(lo) == fmt.format(hi) else fmt.format(lo) + " to " + fmt.format(hi)


def median(values):
    v = sorted(values)
    return v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2


def report(results_path, md_path, png_path, readme_path=None):
    with open(results_path) as f:
        records = [json.loads(line) for line in f if line.strip()]
    by = summarise(records)
    sizes = sorted({r["devices"] for r in records})
    runs = max((r["run"] for r in records), default=0)
    lines = [
        "| devices | answers | tool | found | wall s | CPU s | peak RSS MiB | receive-buffer drops |",
        "|---:|---|---|---:|---:|---:|---:|---:|",
    ]
    for n in sizes:
        for timing in TIMINGS:
            for tool in TOOLS:
                rs = by.get((n, timing, tool))
                if not rs:
                    continue
                lines.append(f"| {n:,} | {TIMING_LABELS[timing]} | {LABELS[tool]} | {span([r['found'] for r in rs], '{:,}')} | "
                             f"{span([r['wall'] for r in rs], '{:.2f}')} | {span([r['cpu'] for r in rs], '{:.3f}')} | "
                             f"{span([r['rssKiB'] / 1024 for r in rs], '{:.1f}')} | "
                             f"{span([r['rcvbufErrors'] for r in rs], '{:,}') if all('rcvbufErrors' in r for r in rs) else '-'} |")
    uname = os.uname()
    header = (f"Peers side by side, {runs} interleaved runs per size (ranges over the runs), "
              f"{os.cpu_count()} CPUs, Linux {uname.release}, {time.strftime('%Y-%m-%d')}. "
              "Answers: each simulated device answers 1 to 20 ms late (seeded per address), as real "
              "devices spread their answers, or all at once (the burst case). Peak RSS: the largest "
              "own VmHWM among the tool's processes. Receive-buffer drops: UDP RcvbufErrors of the host namespace "
              "during the run (the tool's sockets are the only ones receiving there).\n")
    text = header + "\n" + "\n".join(lines) + "\n"
    with open(md_path, "w") as f:
        f.write(text)
    print(text)
    if readme_path:
        update_readme(readme_path, text)

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, (found_ax, wall_ax) = plt.subplots(1, 2, figsize=(11, 4.5))
    for timing in TIMINGS:
        for tool in TOOLS:
            xs = [n for n in sizes if (n, timing, tool) in by]
            if not xs:
                continue
            marker, line = STYLES[tool]
            burst = timing == "burst"
            for ax, key in ((found_ax, "found"), (wall_ax, "wall")):
                ax.plot(xs, [median([r[key] for r in by[(n, timing, tool)]]) for n in xs], marker=marker,
                        linestyle=line, label=LABELS[tool] + (" (answers at once)" if burst else ""),
                        markersize=7, alpha=0.35 if burst else 0.85, fillstyle="none" if burst else "full")
    found_ax.plot(sizes, sizes, color="grey", linestyle=":", label="devices present")
    for ax, title, label in ((found_ax, "Devices found", "devices found (median)"),
                             (wall_ax, "Wall time", "wall time, s (median)")):
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel("simulated devices on the segment")
        ax.set_ylabel(label)
        ax.set_title(title)
        ax.grid(True, which="both", alpha=0.3)
    found_ax.legend(fontsize=8)
    fig.suptitle("Printer discovery on one segment, read community \"public\" (hollow: every answer at once)")
    fig.tight_layout()
    fig.savefig(png_path, dpi=100)


def update_readme(path, table):
    """Puts the table between the README's markers, so it shows what the plot shows."""
    begin, end = "<!-- peers table: written by bench/run_peers.sh -->\n", "<!-- end of peers table -->\n"
    with open(path) as f:
        text = f.read()
    if begin not in text or end not in text:
        print(f"run_peers.py: no peers table markers in {path}; left as it is", file=sys.stderr)
        return
    head, rest = text.split(begin, 1)
    with open(path, "w") as f:
        f.write(head + begin + table + end + rest.split(end, 1)[1])


def main(argv):
    if len(argv) in (4, 5) and argv[1] == "scenario" and (len(argv) == 4 or argv[4] in TIMINGS):
        write_scenario(int(argv[2]), argv[3], argv[4] if len(argv) == 5 else "latency")
    elif len(argv) in (5, 6) and argv[1] == "lab" and (len(argv) == 5 or argv[5] in TIMINGS):
        lab(int(argv[2]), int(argv[3]), argv[4], argv[5] if len(argv) == 6 else "latency")
    elif len(argv) in (5, 6) and argv[1] == "report":
        report(argv[2], argv[3], argv[4], argv[5] if len(argv) == 6 else None)
    elif len(argv) == 3 and argv[1] == "serve-raw-port":
        serve_raw_port(argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
