#!/usr/bin/env python3
"""Range search beside its peers, across a router, inside one lab run.

    run_range.py scenario DEVICES FILE   write the scenario: a /16 behind a router,
                                         DEVICES printers spread evenly over it,
                                         each answering 1 to 20 ms late (seeded)
    run_range.py run OUT RATE...         (inside the lab) every tool at every rate,
                                         one JSON line each into OUT

Tools: dravenix search --range at RATE datagrams/s; onesixtyone with -w set to
the rate's gap in whole milliseconds (0 above 1,000/s: as fast as it sends);
nmap's UDP probe of port 161 (its SNMP payload) at --min-rate/--max-rate RATE.
Each through bench_peer_run (wall, CPU, the tool's own peak RSS).
"""
import json
import os
import re
import subprocess
import sys
import tempfile

PREFIX = "10.90.0.0/16"
COMMUNITY = "public"


def write_scenario(n, path, latency=True):
    step = max(1, 65533 // n)
    devices = []
    for i in range(n):
        offset = 20 + i * step  # past the router's own 10.90.0.1
        if offset > 65533:
            raise SystemExit(f"{n} devices do not fit the /16")
        devices.append({
            "ip": f"10.90.{offset >> 8}.{offset & 255}",
            "mac": f"02:90:00:{(i >> 16) & 255:02x}:{(i >> 8) & 255:02x}:{i & 255:02x}",
            "sysName": f"PRN-R{i + 1}",
            "deviceId": "MFG:Dravenix;MDL:DX-410;CLS:PRINTER;",
            "description": "Dravenix DX-410 network printer",
            "productCode": 4352, "nodeType": 1,
        })
    scenario = {
        "comment": f"Range bench: {n} printers spread over a /16 behind a router.",
        "readCommunity": COMMUNITY,
        "segments": [{"host": "10.90.0.1/16", "anyip": True, "router": "10.250.9.1/30"}],
        "devices": devices,
    }
    if latency:
        scenario["latency"] = {"minMs": 1, "maxMs": 20, "seed": 7}
    with open(path, "w") as f:
        json.dump(scenario, f)


def measured(usage_file, argv, out_file):
    with open(out_file, "w") as out:
        subprocess.run([os.environ["DRAVENIX_PEER_RUN"], usage_file] + argv, stdout=out,
                       stderr=subprocess.DEVNULL, check=False)
    status, wall, cpu, rss = open(usage_file).read().split()[:4]
    return int(status), float(wall), float(cpu), int(rss) / 1024.0


def run(out_path, rates):
    tool = os.environ["DRAVENIX_TOOL"]
    tmp = tempfile.mkdtemp(prefix="range-bench-")
    usage, output = os.path.join(tmp, "usage"), os.path.join(tmp, "out")
    hosts = os.path.join(tmp, "hosts")
    with open(hosts, "w") as f:
        for a in range(1, 65535):
            f.write(f"10.90.{a >> 8}.{a & 255}\n")
    communities = os.path.join(tmp, "communities")
    with open(communities, "w") as f:
        f.write(COMMUNITY + "\n")
    wait = 2
    results = open(out_path, "a")
    tools = os.environ.get("RANGE_TOOLS", "dravenix onesixtyone nmap").split()
    for rate in rates:
        runs = []
        if "dravenix" in tools:
            runs.append(run_dravenix(tool, usage, output, wait, rate))
        if "onesixtyone" in tools:
            runs.append(run_onesixtyone(usage, output, communities, hosts, rate))
        if "nmap" in tools:
            runs.append(run_nmap(usage, output, rate))
        for name, found, status, wall, cpu, rss in runs:
            record = {"rate": rate, "tool": name, "found": found, "status": status, "wall": round(wall, 3),
                      "cpu": round(cpu, 3), "rssMiB": round(rss, 1)}
            print(json.dumps(record), flush=True)
            results.write(json.dumps(record) + "\n")
    results.close()


def run_dravenix(tool, usage, output, wait, rate):
    status, wall, cpu, rss = measured(usage, [tool, "search", "--json", "-c", COMMUNITY, "--wait", str(wait),
                                              "--rate", str(rate), "--range", PREFIX], output)
    try:
        found = sum(1 for d in json.load(open(output))["devices"] if d["foundBy"] != "broadcast")
    except (ValueError, KeyError):
        found = 0
    return ("dravenix --range", found, status, wall, cpu, rss)


def run_onesixtyone(usage, output, communities, hosts, rate):
    gap = 1000 // rate if rate <= 1000 else 0
    status, wall, cpu, rss = measured(usage, ["onesixtyone", "-c", communities, "-i", hosts, "-w", str(gap)], output)
    found = len({line.split()[0] for line in open(output, errors="replace") if re.match(r"^10\.90\.\S+ \[", line)})
    return (f"onesixtyone -w {gap}", found, status, wall, cpu, rss)


def run_nmap(usage, output, rate):
    # nmap takes the range in host groups and does not keep the rate over a
    # /16: it is given NMAP_LIMIT seconds, and what it found by then counts.
    status, wall, cpu, rss = measured(usage, ["timeout", os.environ.get("NMAP_LIMIT", "60"), "nmap", "-n", "-Pn",
                                              "-sU", "-p", "161", "--min-rate", str(rate), "--max-rate", str(rate),
                                              "--max-retries", "1", "--min-hostgroup", "4096", "-oG", "-", PREFIX],
                                      output)
    found = sum(1 for line in open(output, errors="replace") if "161/open/udp" in line)
    return ("nmap -sU -p161", found, status, wall, cpu, rss)


def main(argv):
    if len(argv) >= 4 and argv[1] == "scenario":
        write_scenario(int(argv[2]), argv[3], latency=len(argv) < 5 or argv[4] != "burst")
        return 0
    if len(argv) >= 4 and argv[1] == "run":
        run(argv[2], [int(r) for r in argv[3:]])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
