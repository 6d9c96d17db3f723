#!/usr/bin/env python3
"""Prints the benchmark tables in Markdown.

usage: report.py [--charts DIR] BENCH.json... [MEMORY.jsonl]

With --charts, one SVG chart per family goes into DIR (FAMILY.svg): the
median rate of each entry per file, Olvane beside its floor and peers
(matplotlib); each table is followed by a link to its chart, relative to a
page beside DIR.

Each BENCH.json is Google Benchmark's JSON output of olvane-bench (one per
family, or several families in one). Cases are named
family/role:entry/file; the context holds each family's title
("family:<id>") and bound ("bound:<id>": "floor X", "peer X", or both, as
"floor X peer Y"). One table per
family: a row per file, the median rate of each entry, and for each olvane
entry its time divided by the floor's and by the fastest peer's, taken round
by round: each BENCH.json is one round, whose entries ran close in time. Nothing here
knows a family by name: new families need new cases only.

MEMORY.jsonl holds one line per (library, file) from the memory-* programs.
"""

import json
import sys
from collections import OrderedDict

ROLE_ORDER = {"olvane": 0, "floor": 1, "scale": 2, "peer": 3}

# The JSON reader releases json-c's tree as it builds the Value, so its heap
# peak stays near the larger of the two trees rather than their sum.
PEAK_FACTOR = 1.3


def median(values):
    values = sorted(values)
    n = len(values)
    if n == 0:
        return None
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def load_runs(path, round_id):
    """Rates per case and round. bench/run runs each family once per round,
    one output file each, so the entries of a row ran close in time."""
    with open(path) as f:
        data = json.load(f)
    context = data.get("context", {})
    runs = []
    has_iterations = any(b.get("run_type") == "iteration" for b in data["benchmarks"])
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            continue
        if has_iterations and b.get("run_type") != "iteration":
            continue
        if not has_iterations and b.get("run_type") == "aggregate" \
                and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        parts = name.split("/")
        if len(parts) < 3 or ":" not in parts[1]:
            continue
        role, entry = parts[1].split(":", 1)
        if "items_per_second" in b:
            rate, unit = b["items_per_second"] / 1e6, "M/s"
        else:
            rate, unit = b.get("bytes_per_second", 0.0) / 1e6, "MB/s"
        runs.append({"family": parts[0], "role": role, "entry": entry,
                     "file": parts[2], "round": (round_id, b.get("repetition_index", 0)),
                     "rate": rate, "unit": unit})
    return context, runs


def fmt_rate(rate):
    return "%.1f" % rate if rate >= 10 else "%.2f" % rate


def fmt_ratio(ratio):
    return "%.2f" % ratio


def parse_bound(text):
    """{"floor": X, "peer": Y}: the parts of a bound that the family has."""
    words = (text or "").split()
    bounds = {}
    for kind, value in zip(words[0::2], words[1::2]):
        try:
            if kind in ("floor", "peer"):
                bounds[kind] = float(value)
        except ValueError:
            pass
    return bounds


def round_ratio(mine, theirs):
    """Median over the rounds both ran in of their rate over ours, which is
    our time over theirs; a slow spell of the machine cancels within a round."""
    ratios = [theirs[r] / mine[r] for r in mine if r in theirs and mine[r] > 0]
    return median(ratios)


def print_family(family, runs, context):
    title = context.get("family:" + family, family)
    bounds = parse_bound(context.get("bound:" + family))
    entries = sorted(OrderedDict(((r["role"], r["entry"]), None) for r in runs),
                     key=lambda e: (ROLE_ORDER.get(e[0], 9), e[1]))
    files = sorted(OrderedDict((r["file"], None) for r in runs))
    rounds = {}  # (role, entry, file) -> {round: rate}
    for r in runs:
        rounds.setdefault((r["role"], r["entry"], r["file"]), {})[r["round"]] = r["rate"]
    rate = {key: median(list(by_round.values())) for key, by_round in rounds.items()}
    unit = runs[0]["unit"]
    ours = [e for e in entries if e[0] == "olvane"]
    floors = [e for e in entries if e[0] == "floor"]
    peers = [e for e in entries if e[0] == "peer"]

    header = ["file"] + ["%s (%s)" % (e[1], unit) for e in entries]
    for o in ours:
        prefix = o[1] + " " if len(ours) > 1 else ""
        header += ["%s÷ %s" % (prefix, f[1]) for f in floors]
        if peers:
            header.append(prefix + "÷ fastest peer")
    if bounds:
        header.append("bound")

    print("### %s\n" % title)
    print("Rates: medians over the rounds. Ratios: Olvane's time divided by "
          "the other's in the same round, the median over the rounds (below 1: "
          "Olvane is faster).%s\n"
          % (" Bound: at most %s." % " and ".join(
              "%s × the %s" % (value, "floor" if kind == "floor" else "fastest peer")
              for kind, value in bounds.items()) if bounds else ""))
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for file in files:
        row = [file]
        for e in entries:
            r = rate.get((e[0], e[1], file))
            row.append(fmt_rate(r) if r else "–")
        met, checked = True, False
        for o in ours:
            mine = rounds.get((o[0], o[1], file), {})
            for f in floors:
                ratio = round_ratio(mine, rounds.get((f[0], f[1], file), {}))
                row.append(fmt_ratio(ratio) if ratio else "–")
                if ratio and "floor" in bounds:
                    checked, met = True, met and ratio <= bounds["floor"]
            if peers:
                # The fastest peer of each round; named after the fastest overall.
                best = {}
                for p in peers:
                    for r, v in rounds.get((p[0], p[1], file), {}).items():
                        best[r] = max(best.get(r, 0.0), v)
                ratio = round_ratio(mine, best)
                name = max(peers, key=lambda p: rate.get((p[0], p[1], file)) or 0)[1]
                row.append("%s (%s)" % (fmt_ratio(ratio), name) if ratio else "–")
                if ratio and "peer" in bounds:
                    checked, met = True, met and ratio <= bounds["peer"]
        if bounds:
            row.append(("met" if met else "**not met**") if checked else "–")
        print("| " + " | ".join(row) + " |")
    print()
    return title, entries, files, rate, unit


ROLE_COLOURS = {"olvane": ["#1f6fb4"], "floor": ["#e08a1e", "#f3b76b"],
                "scale": ["#b8b8b8", "#d6d6d6"],
                "peer": ["#4f8f3a", "#8cc06f", "#7a5aa6", "#b39ddb"]}


def draw_chart(path, family, title, entries, files, rate, unit):
    """One group of bars per file, one bar per entry; each file's rates are
    shown relative to the fastest entry of that file, so that files of very
    different sizes share an axis, with the rate written at each bar."""
    import matplotlib
    matplotlib.use("svg")
    import matplotlib.pyplot as plt
    matplotlib.rcParams["svg.hashsalt"] = family  # stable ids: a rerun diffs cleanly
    matplotlib.rcParams["svg.fonttype"] = "none"
    height = 0.8 / max(len(entries), 1)
    colours, used = {}, {}
    for e in entries:  # one colour per entry, shades of its role's colour
        shades = ROLE_COLOURS.get(e[0], ["#888888"])
        colours[e] = shades[used.get(e[0], 0) % len(shades)]
        used[e[0]] = used.get(e[0], 0) + 1
    fig, ax = plt.subplots(figsize=(8, 1.6 + 0.3 * len(entries) * len(files)))
    for f, file in enumerate(files):
        best = max((rate.get((e[0], e[1], file)) or 0) for e in entries) or 1
        for i, e in enumerate(entries):
            r = rate.get((e[0], e[1], file))
            if not r:
                continue
            y = f - 0.4 + height * (i + 0.5)  # Olvane first, from the top
            ax.barh(y, r / best, height * 0.9, color=colours[e],
                    label="%s (%s)" % (e[1], e[0]) if f == 0 else None)
            ax.text(r / best + 0.01, y, "%s %s" % (fmt_rate(r), unit), va="center", fontsize=7)
    ax.set_yticks(range(len(files)))
    ax.set_yticklabels(files)
    ax.invert_yaxis()
    ax.set_xlim(0, 1.3)
    ax.set_xlabel("rate relative to the fastest entry of the file (longer is faster)")
    ax.set_title(title, fontsize=10)
    ax.legend(fontsize=7, loc="upper center", bbox_to_anchor=(0.5, -0.12), ncol=2, frameon=False)
    fig.tight_layout()
    fig.savefig(path, metadata={"Date": None})
    plt.close(fig)


def print_memory(path):
    records = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line:
                records.append(json.loads(line))
    families = OrderedDict()
    for r in records:
        families.setdefault(r["family"], []).append(r)
    for family, rs in families.items():
        entries = sorted(OrderedDict(((r["role"], r["entry"]), None) for r in rs),
                         key=lambda e: (ROLE_ORDER.get(e[0], 9), e[1]))
        files = sorted(OrderedDict((r["file"], None) for r in rs))
        by = {(r["role"], r["entry"], r["file"]): r for r in rs}
        bound_of = {(r["role"], r["entry"]): r.get("bound", "") for r in rs}
        ours = [e for e in entries if e[0] == "olvane"]
        held_refs = [e for e in entries if bound_of[e] == "held"]
        peak_refs = [e for e in entries if bound_of[e] == "peak"]
        # "peak-ratio X" on another entry: an olvane entry's heap peak at most X
        # times that entry's heap peak.
        ratio_refs = {e: float(bound_of[e].split()[1]) for e in entries
                      if bound_of[e].startswith("peak-ratio ")}
        # "own X": an olvane entry's heap peak at most X times its own held.
        own = {o: float(bound_of[o].split()[1]) for o in ours
               if bound_of[o].startswith("own ")}
        print("### %s, bytes per input byte\n" % rs[0].get("title", family))
        bounds = []
        if held_refs:
            bounds.append("Olvane's held at most %s's" % " and ".join(e[1] for e in held_refs))
        if peak_refs:
            bounds.append("Olvane's heap peak at most %g × the larger of %s held and "
                          "Olvane's held" % (PEAK_FACTOR, " and ".join(e[1] for e in peak_refs)))
        for e, factor in ratio_refs.items():
            bounds.append("Olvane's heap peak at most %g × %s's" % (factor, e[1]))
        for o, factor in own.items():
            bounds.append("%s's heap peak at most %g × its held" % (o[1], factor))
        print("held: live heap once read, the library's tree alone; heap peak: "
              "the highest live heap while reading (both counted at malloc); "
              "RSS peak: the highest resident size while reading (getrusage), "
              "above the resident size before. Bounds: %s.\n" % ("; ".join(bounds) or "none"))
        header = ["file"]
        for key in ("held", "heap peak", "RSS peak"):
            header += ["%s %s" % (e[1], key) for e in entries]
        for o in ours:
            header += ["held ÷ %s" % e[1] for e in held_refs]
            header += ["heap peak ÷ larger of %s and %s held" % (e[1], o[1]) for e in peak_refs]
            header += ["heap peak ÷ %s heap peak" % e[1] for e in ratio_refs]
            if o in own:
                header.append("%s heap peak ÷ held" % o[1])
        header.append("bound")
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for file in files:
            row = [file]
            for key in ("held", "heap_peak", "rss_peak"):
                for e in entries:
                    r = by.get((e[0], e[1], file))
                    row.append("%.2f" % (r[key] / r["bytes"]) if r else "–")
            met, checked = True, False
            for o in ours:
                mine = by.get((o[0], o[1], file))
                for e in held_refs:
                    theirs = by.get((e[0], e[1], file))
                    if mine and theirs and theirs["held"] > 0:
                        ratio = mine["held"] / theirs["held"]
                        row.append(fmt_ratio(ratio))
                        checked, met = True, met and ratio <= 1.0
                    else:
                        row.append("–")
                for e in peak_refs:
                    theirs = by.get((e[0], e[1], file))
                    if mine and theirs:
                        larger = max(theirs["held"], mine["held"])
                        ratio = mine["heap_peak"] / larger
                        row.append(fmt_ratio(ratio))
                        checked = True
                        met = met and ratio <= PEAK_FACTOR
                    else:
                        row.append("–")
                for e, factor in ratio_refs.items():
                    theirs = by.get((e[0], e[1], file))
                    if mine and theirs and theirs["heap_peak"] > 0:
                        ratio = mine["heap_peak"] / theirs["heap_peak"]
                        row.append(fmt_ratio(ratio))
                        checked, met = True, met and ratio <= factor
                    else:
                        row.append("–")
                if o in own:
                    if mine and mine["held"] > 0:
                        ratio = mine["heap_peak"] / mine["held"]
                        row.append(fmt_ratio(ratio))
                        checked, met = True, met and ratio <= own[o]
                    else:
                        row.append("–")
            row.append(("met" if met else "**not met**") if checked else "–")
            print("| " + " | ".join(row) + " |")
        print()


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    context, runs = {}, []
    memory = None
    args = argv[1:]
    charts = None
    if len(args) >= 2 and args[0] == "--charts":
        charts, args = args[1], args[2:]
    for round_id, path in enumerate(args):
        if path.endswith(".jsonl"):
            memory = path
            continue
        more_context, more_runs = load_runs(path, round_id)
        context.update(more_context)
        runs += more_runs
    cores = context.get("num_cpus", "?")
    print("Run of %s on %s cores at %s MHz.\n"
          % (context.get("date", "?"), cores, context.get("mhz_per_cpu", "?")))
    families = OrderedDict()
    for r in runs:
        families.setdefault(r["family"], []).append(r)
    for family, rs in families.items():
        shown = print_family(family, rs, context)
        if charts:
            import os
            os.makedirs(charts, exist_ok=True)
            draw_chart(os.path.join(charts, family + ".svg"), family, *shown)
            # A link that holds from a page beside the charts' folder.
            folder = os.path.basename(os.path.normpath(charts))
            print("![%s](%s/%s.svg)\n" % (shown[0], folder, family))
    if memory:
        print_memory(memory)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
