#!/usr/bin/python3
"""Does udevd's part for a few block devices, for a udisksd in a network namespace of its own.

udisksd sees a device only through the udev database and waits for each "change" it triggers to come back from
udevd. Without udevd (which would act on every device of the host) this relay listens to the kernel's uevents,
keeps only the given devices, rewrites their database entries from `blkid -p -o udev` and sends the events on in
libudev's format. The private network namespace keeps the re-sent events from everyone outside.

    uevent-relay.py /dev/loopN...    prints "relay-ready" once listening, one line per relayed event
"""
import ctypes
import os
import signal
import socket
import struct
import subprocess
import sys
import time

NETLINK_KOBJECT_UEVENT = 15
KERNEL_GROUP = 1
UDEV_GROUP = 2
UDEV_MONITOR_MAGIC = 0xFEEDCAFE


def murmur_hash2(data, seed=0):
    """systemd's string_hash32: libudev subscribers filter on it in the kernel, so it must match bit for bit."""
    m, r = 0x5BD1E995, 24
    length = len(data)
    h = (seed ^ length) & 0xFFFFFFFF
    whole = length - length % 4
    for i in range(0, whole, 4):
        k = struct.unpack_from("<I", data, i)[0]
        k = (k * m) & 0xFFFFFFFF
        k ^= k >> r
        k = (k * m) & 0xFFFFFFFF
        h = (h * m) & 0xFFFFFFFF
        h ^= k
    rest = data[whole:]
    if len(rest) == 3:
        h ^= rest[2] << 16
    if len(rest) >= 2:
        h ^= rest[1] << 8
    if len(rest) >= 1:
        h ^= rest[0]
        h = (h * m) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * m) & 0xFFFFFFFF
    h ^= h >> 15
    return h


def probe(device):
    """The file system properties udevd's blkid builtin would add."""
    result = subprocess.run(["blkid", "-p", "-o", "udev", device], capture_output=True, text=True)
    props = {}
    for line in result.stdout.splitlines():
        key, sep, value = line.partition("=")
        if sep:
            props[key] = value
    return props


def write_database(path, props, initialized_usec):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("I:%d\n" % initialized_usec)
        for key, value in props.items():
            f.write("E:%s=%s\n" % (key, value))
        f.write("V:1\n")
    os.replace(tmp, path)


def libudev_message(props):
    body = b"".join(("%s=%s" % kv).encode() + b"\0" for kv in props.items())
    header_size = 40
    return (
        b"libudev\0"
        + struct.pack(">I", UDEV_MONITOR_MAGIC)
        + struct.pack("=III", header_size, header_size, len(body))
        + struct.pack(
            ">IIII",
            murmur_hash2(props.get("SUBSYSTEM", "").encode()),
            murmur_hash2(props.get("DEVTYPE", "").encode()) if props.get("DEVTYPE") else 0,
            0,
            0,
        )
        + body
    )


def main():
    # Nothing but the step keeps it going: it must not outlive the step, whatever ends that.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    databases = {}  # kernel name -> (device, its database entry)
    for device in sys.argv[1:]:
        st = os.stat(device)
        databases[os.path.basename(device)] = (device, "/run/udev/data/b%d:%d" % (os.major(st.st_rdev),
                                                                               os.minor(st.st_rdev)))
    initialized = time.monotonic_ns() // 1000

    sock = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, NETLINK_KOBJECT_UEVENT)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    sock.bind((0, KERNEL_GROUP))
    os.makedirs("/run/udev/data", exist_ok=True)
    for device, database in databases.values():
        write_database(database, probe(device), initialized)
    print("relay-ready", flush=True)

    while True:
        data = sock.recv(1 << 16)
        if data.startswith(b"libudev\0"):
            continue
        fields = data.split(b"\0")[1:]  # the first is "action@devpath"
        props = {}
        for field in fields:
            key, sep, value = field.decode(errors="replace").partition("=")
            if sep:
                props[key] = value
        name = props.get("DEVNAME")
        if props.get("SUBSYSTEM") != "block" or name not in databases:
            continue
        device, database = databases[name]
        action = props.get("ACTION", "")
        if action == "remove":
            if os.path.exists(database):
                os.remove(database)
        else:
            fs = probe(device)
            write_database(database, fs, initialized)
            props.update(fs)
        props["USEC_INITIALIZED"] = str(initialized)
        sock.sendto(libudev_message(props), (0, UDEV_GROUP))
        tag = props.get("SYNTH_UUID", "")
        print("relayed %s %s%s" % (action, name, " " + tag if tag else ""), flush=True)


if __name__ == "__main__":
    sys.exit(main())
