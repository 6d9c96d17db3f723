#!/usr/bin/env python3
"""Throughput: olvane-host --jobs N on a JSON-lines file, beside jq.

usage: throughput.py HOST SCRIPT WORK_DIR [--lines N] [--jobs 1,2,4,8] [--rounds R]

Makes WORK_DIR/orders.jsonl (N lines, 400000 by default; never committed:
about 60 MB) of order and cancel events, then runs, once per round and in
turn, `HOST SCRIPT orders.jsonl --results --jobs J` for each J and jq with
the same filter, each in a fresh process writing to /dev/null. The wall time
is the median over the rounds; the peak resident size is the highest over
the rounds, as GNU time reports it. Prints one Markdown table, and the load average before and after.
"""

import os
import random
import subprocess
import sys
import time

# What examples/totals.lua does, in jq: each order with the total of its lines.
JQ_FILTER = ('select(.type == "order") | {id, customer, '
             'total: ([.lines[]? | (.qty // 0) * (.price // 0)] | add // 0)}')

SKUS = ["tea", "cup", "coffee", "kettle", "filter", "mug", "pot", "spoon"]
CUSTOMERS = ["Ada", "Grace", "Linus", "Barbara", "Dennis", "Margaret", "Ken"]


def make_events(path, lines):
    rng = random.Random(23)
    with open(path, "w") as out:
        for i in range(lines):
            if i % 10 == 9:
                out.write('{"type":"cancel","id":"A-%d"}\n' % (i - 1))
                continue
            items = ",".join(
                '{"sku":"%s","qty":%d,"price":%.2f}'
                % (rng.choice(SKUS), rng.randint(0, 6), rng.randint(50, 5000) / 100)
                for _ in range(rng.randint(1, 5)))
            out.write('{"type":"order","id":"A-%d","customer":"%s","lines":[%s]%s}\n'
                      % (i, rng.choice(CUSTOMERS), items,
                         ',"discount":10' if i % 7 == 0 else ""))


def run(command, work):
    """Wall seconds and peak resident KiB of one run of command.

    The peak is GNU time's report: a child forked from this process counts
    the interpreter's pages it held before exec (about 14 MB), time's own
    fork holds under 2 MB.
    """
    peak_file = os.path.join(work, "peak")
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak_file] + command,
                                 stdout=null, stderr=null)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit("throughput.py: %s exited with %d" % (" ".join(command), status))
    with open(peak_file) as f:
        return wall, int(f.read().split()[-1])


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def main(argv):
    args, options = [], {"--lines": "400000", "--jobs": "", "--rounds": "3"}
    i = 0
    while i < len(argv):
        if argv[i] in options and i + 1 < len(argv):
            options[argv[i]] = argv[i + 1]
            i += 2
        else:
            args.append(argv[i])
            i += 1
    if len(args) != 3:
        sys.exit(__doc__)
    host, script, work = args
    lines = int(options["--lines"])
    cores = os.cpu_count() or 1
    jobs = [int(j) for j in options["--jobs"].split(",")] if options["--jobs"] \
        else sorted({1, 2, 4, 8, cores})
    rounds = int(options["--rounds"])

    os.makedirs(work, exist_ok=True)
    events = os.path.join(work, "orders.jsonl")
    if not os.path.exists(events) or sum(1 for _ in open(events)) != lines:
        make_events(events, lines)

    runs = [("olvane-host --jobs %d" % j, [host, script, events, "--results", "--jobs", str(j)], j)
            for j in jobs]
    runs.append(("jq -c", ["jq", "-c", JQ_FILTER, events], None))
    walls = {name: [] for name, _, _ in runs}
    peaks = {name: [] for name, _, _ in runs}
    load_before = os.getloadavg()
    for _ in range(rounds):
        for name, command, _ in runs:
            wall, peak = run(command, work)
            walls[name].append(wall)
            peaks[name].append(peak)
    load_after = os.getloadavg()

    one = "olvane-host --jobs %d" % jobs[0]
    base_wall, base_peak = median(walls[one]), max(peaks[one])
    print("%d events (%.1f MB), %d rounds, %d cores; load average %.1f before, %.1f after."
          % (lines, os.path.getsize(events) / 1e6, rounds, cores, load_before[0], load_after[0]))
    print()
    print("| run | seconds | events/s | × %s | ÷ jobs | peak RSS (MB) | RSS per extra job (MB) |"
          % one)
    print("|---|---|---|---|---|---|---|")
    for name, _, j in runs:
        wall, peak = median(walls[name]), max(peaks[name])
        speedup = base_wall / wall
        per_job = "%.2f" % (speedup / j) if j else ""
        extra = "%.2f" % ((peak - base_peak) / 1024 / (j - jobs[0])) if j and j > jobs[0] else ""
        print("| %s | %.2f | %.0f | %.2f | %s | %.1f | %s |"
              % (name, wall, lines / wall, speedup, per_job, peak / 1024, extra))


if __name__ == "__main__":
    main(sys.argv[1:])
