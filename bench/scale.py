#!/usr/bin/env python3
"""Memory at scale: the peak resident size of olvane-host handing one large
event to a script, beside lua-cjson decoding the same text in plain Lua.

usage: scale.py HOST DATA_DIR WORK_DIR [--size MB]

Makes three documents in WORK_DIR (never committed: they are large):
  - scale.json: a JSON Array of the JSON bench files, repeated to the size;
  - scale.xml: monaco.osm's root with its elements repeated to the size;
  - numbers.json: a JSON Array of a million small numbers.
Each is read by a fresh process; its peak resident size comes from
getrusage (ru_maxrss of the child). "above base" subtracts the peak of the
same program on a tiny document of the same kind, which is what the process
costs before any data. Prints one Markdown table.
"""

import os
import re
import subprocess
import sys

SCRIPT = "Olvane.onEvent = function(event) end\n"
CJSON = ("local cjson = require('cjson'); local f = assert(io.open(arg[1], 'rb')); "
         "local text = f:read('a'); f:close(); local value = cjson.decode(text)")


def make_json(data, path, size):
    parts = []
    for name in sorted(os.listdir(data)):
        if name.endswith(".json"):
            with open(os.path.join(data, name), "rb") as f:
                parts.append(f.read().strip())
    with open(path, "wb") as out:
        out.write(b"[")
        written, i = 1, 0
        while written < size:
            if i:
                out.write(b",")
            out.write(parts[i % len(parts)])
            written += len(parts[i % len(parts)]) + 1
            i += 1
        out.write(b"]\n")


def make_xml(data, path, size):
    with open(os.path.join(data, "monaco.osm"), "rb") as f:
        text = f.read()
    start = re.search(rb"<osm\b[^>]*>", text)
    end = text.rindex(b"</osm>")
    head, body = text[:start.end()], text[start.end():end]
    with open(path, "wb") as out:
        out.write(head)
        written = len(head)
        while written < size:
            out.write(body)
            written += len(body)
        out.write(b"</osm>\n")


def make_numbers(path, count=1000000):
    with open(path, "w") as out:
        out.write("[" + ",".join(str(i * 7 % 100) for i in range(count)) + "]\n")


def measure(command):
    # ru_maxrss of RUSAGE_CHILDREN is the largest of all children so far, so
    # each measurement runs in a fresh helper process of its own.
    code = ("import resource, subprocess, sys\n"
            "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
            "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", code] + command, capture_output=True,
                         text=True, check=True).stdout.split()
    return int(out[0]) == 0, int(out[1]) * 1024


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    host, data, work = argv[1:4]
    size = 100 * 1000 * 1000
    if len(argv) >= 6 and argv[4] == "--size":
        size = int(float(argv[5]) * 1000 * 1000)
    os.makedirs(work, exist_ok=True)
    script = os.path.join(work, "drop.lua")
    with open(script, "w") as f:
        f.write(SCRIPT)
    decode = os.path.join(work, "decode.lua")
    with open(decode, "w") as f:
        f.write(CJSON + "\n")
    docs = {"scale.json": make_json, "scale.xml": make_xml}
    for name, make in docs.items():
        path = os.path.join(work, name)
        if not os.path.exists(path) or abs(os.path.getsize(path) - size) > size // 10:
            make(data, path, size)
    numbers = os.path.join(work, "numbers.json")
    if not os.path.exists(numbers):
        make_numbers(numbers)
    tiny = {".json": os.path.join(work, "tiny.json"), ".xml": os.path.join(work, "tiny.xml")}
    with open(tiny[".json"], "w") as f:
        f.write("[1]\n")
    with open(tiny[".xml"], "w") as f:
        f.write("<a>1</a>\n")

    runs = [("olvane-host", "scale.json"), ("olvane-host", "scale.xml"),
            ("olvane-host", "numbers.json"), ("lua-cjson", "numbers.json"),
            ("lua-cjson", "scale.json")]
    print("### Memory at scale: one large event, peak resident size\n")
    print("Peak resident size of the whole process (getrusage), per input byte; "
          "above base: less the peak of the same program on a tiny document. "
          "olvane-host runs a script whose handler drops the event; lua-cjson "
          "reads the file and decodes it in plain Lua 5.3.\n")
    print("| program | document | MB | peak RSS (MB) | B per input B | above base, B per input B |")
    print("|---|---|---|---|---|---|")
    for program, name in runs:
        path = os.path.join(work, name)
        ext = os.path.splitext(name)[1]
        first = [host, script] if program == "olvane-host" else ["lua5.3", decode]
        ok_base, base = measure(first + [tiny[ext]])
        ok, peak = measure(first + [path])
        bytes_ = os.path.getsize(path)
        if not (ok and ok_base):
            print("| %s | %s | %.1f | failed | – | – |" % (program, name, bytes_ / 1e6))
            continue
        print("| %s | %s | %.1f | %.1f | %.2f | %.2f |"
              % (program, name, bytes_ / 1e6, peak / 1e6, peak / bytes_, (peak - base) / bytes_))
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
