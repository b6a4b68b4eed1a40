#!/usr/bin/env python3
"""Turns a Kestova crash report (.kcr) into function names, files and lines.

Usage: python3 scripts/symbolise-crash.py REPORT.kcr

Each address is looked up with addr2line in the object it fell in, at its place in that file. An object whose
build id no longer matches the report (the program was rebuilt, a library was upgraded) is looked up in its
separate debug file under /usr/lib/debug/.build-id when there is one, and otherwise left unnamed rather than
named wrongly.
"""

import os
import signal
import struct
import subprocess
import sys

DEBUG_ROOT = "/usr/lib/debug/.build-id"


def varint(data, at):
    value = shift = 0
    while True:
        if at >= len(data):
            raise ValueError("truncated varint")
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def fields(data):
    """(number, value) of each protobuf field: an int for varints, bytes for length-delimited ones."""
    at = 0
    while at < len(data):
        key, at = varint(data, at)
        number, wire = key >> 3, key & 7
        if wire == 0:
            value, at = varint(data, at)
        elif wire == 2:
            size, at = varint(data, at)
            value = data[at : at + size]
            if len(value) != size:
                raise ValueError("truncated field")
            at += size
        elif wire == 1:
            value, at = struct.unpack_from("<Q", data, at)[0], at + 8
        elif wire == 5:
            value, at = struct.unpack_from("<I", data, at)[0], at + 4
        else:
            raise ValueError("unknown wire type %d" % wire)
        yield number, value


def signed(value, bits):
    return value - (1 << bits) if value >= 1 << (bits - 1) else value


def read_report(data):
    report = {"frames": [], "modules": [], "signal": 0, "code": 0, "fault": 0, "pc": 0, "version": "", "build": "",
              "pid": 0}
    for number, value in fields(data):
        if number == 1:
            report["signal"] = signed(value, 64)
        elif number == 2:
            report["code"] = signed(value, 64)
        elif number == 3:
            report["fault"] = value
        elif number == 4:  # packed, or one frame per field
            if isinstance(value, int):
                report["frames"].append(value)
            else:
                at = 0
                while at < len(value):
                    frame, at = varint(value, at)
                    report["frames"].append(frame)
        elif number == 5:
            report["version"] = value.decode("utf-8", "replace")
        elif number == 6:
            report["build"] = value.decode("utf-8", "replace")
        elif number == 9:
            report["pid"] = value
        elif number == 10:
            module = {"path": "", "start": 0, "end": 0, "load": 0, "build_id": b""}
            names = {1: "path", 2: "start", 3: "end", 4: "load", 5: "build_id"}
            for inner, inner_value in fields(value):
                if inner in names:
                    module[names[inner]] = inner_value
            module["path"] = os.fsdecode(module["path"])
            report["modules"].append(module)
        elif number == 11:
            report["pc"] = value
    return report


def build_id_of(path):
    """The GNU build id in an ELF file's notes, as readelf prints it, or None."""
    try:
        result = subprocess.run(["readelf", "-n", "--", path], capture_output=True, text=True, check=False,
                                env=dict(os.environ, LC_ALL="C"))
    except FileNotFoundError:
        sys.exit("readelf is missing: install binutils")
    for line in result.stdout.splitlines():
        key, _, value = line.strip().partition(": ")
        if key == "Build ID":
            try:
                return bytes.fromhex(value)
            except ValueError:
                return None
    return None


def file_for(module):
    """The file to look the module's addresses up in, or (None, why not)."""
    wanted = module["build_id"]
    path = module["path"]
    if path.endswith(" (deleted)"):
        path = path[: -len(" (deleted)")]
    if wanted:
        debug = os.path.join(DEBUG_ROOT, wanted[:1].hex(), wanted[1:].hex() + ".debug")
        if build_id_of(path) == wanted:
            return path, None
        if os.path.exists(debug):
            return debug, None
        return None, "build id differs from the crashed one" if os.path.exists(path) else "file is gone"
    return (path, None) if os.path.exists(path) else (None, "file is gone")


def symbolise(file, offsets):
    """[(function, place), ...] per offset, innermost first (inlined calls add entries)."""
    if not offsets:
        return {}
    try:
        result = subprocess.run(["addr2line", "-a", "-f", "-C", "-i", "-e", file] + ["0x%x" % o for o in offsets],
                                capture_output=True, text=True, check=False)
    except FileNotFoundError:
        sys.exit("addr2line is missing: install binutils")
    names, current = {}, None
    lines = result.stdout.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("0x") and all(c in "0123456789abcdef" for c in line[2:]):
            current = int(line, 16)
            names[current] = []
            i += 1
            continue
        if current is not None and i + 1 < len(lines):
            names[current].append((line, lines[i + 1]))
        i += 2
    return names


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "signal %d" % number


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        report = read_report(data)
    except (ValueError, struct.error, UnicodeDecodeError) as error:
        print("%s is not a readable crash report: %s" % (argv[1], error), file=sys.stderr)
        return 1
    modules = report["modules"]
    print("Kestova %s (%s) crashed with %s (code %d) at 0x%x, process %d" % (
        report["version"], report["build"], signal_name(report["signal"]), report["code"], report["fault"],
        report["pid"]))
    if modules:
        print("program: %s, build id %s" % (modules[0]["path"], modules[0]["build_id"].hex() or "none"))
    else:
        print("this report names no mapped objects (written by an older Kestova): only raw addresses follow")

    # The interrupted instruction is exact, and so is the frame just before it, the kernel's signal trampoline,
    # which nothing called. Every other frame is a return address, looked up one byte back so that a call at the
    # end of a function is not named after the next one.
    frames = report["frames"]
    exact = {i for i, frame in enumerate(frames) if frame == report["pc"]}
    exact |= {i - 1 for i in exact if i > 0}
    backs = [0 if i in exact else 1 for i in range(len(frames))]
    wanted = [(report["pc"], 0)] if report["pc"] else []
    wanted += list(zip(frames, backs))
    placed, offsets = {}, {}
    for address, back in wanted:
        module = next((m for m in modules if m["start"] <= address < m["end"]), None)
        if module is not None and address - back >= module["load"]:
            placed[address, back] = module
            offsets.setdefault(id(module), set()).add(address - back - module["load"])
    names, missing = {}, {}
    for module in modules:
        if id(module) not in offsets:
            continue
        file, why = file_for(module)
        if file is None:
            missing[id(module)] = why
            continue
        for offset, found in symbolise(file, sorted(offsets[id(module)])).items():
            names[id(module), offset] = found

    def describe(address, back):
        module = placed.get((address, back))
        if module is None:
            return "0x%x ?? (in no mapped file)" % address
        offset = address - back - module["load"]
        where = "(%s+0x%x)" % (os.path.basename(module["path"]), offset)
        if id(module) in missing:
            return "0x%x ?? %s: %s" % (address, where, missing[id(module)])
        found = names.get((id(module), offset)) or [("??", "??:0")]
        text = "0x%x %s at %s %s" % (address, found[0][0], found[0][1], where)
        for function, place in found[1:]:
            text += "\n        inlined into %s at %s" % (function, place)
        return text

    if report["pc"]:
        print("crashed in: " + describe(report["pc"], 0))
    for i, frame in enumerate(frames):
        print("#%-2d %s" % (i, describe(frame, backs[i])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
