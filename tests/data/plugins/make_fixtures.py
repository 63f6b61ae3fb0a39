#!/usr/bin/env python3
# Writes the plug-in fixture files and signatures.tsv, whose values come from zlib's crc32 over
# the bytes each system's rule leaves. Run in this folder; the output is committed.
import zlib


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


# A 64-byte Lynx header.
lynx_header = (b"LYNX" + bytes([0x00, 0x04, 0x00, 0x00, 0x01, 0x00])
               + b"KARVO TEST".ljust(32, b"\0") + b"KARVO".ljust(16, b"\0") + bytes(6))
assert len(lynx_header) == 64
# One data byte whose CRC has a leading zero digit (the signature keeps it).
last = next(b for b in range(256) if crc(bytes([b])) < 0x10000000)


def atari7800(size, title=b"Karvo Test Cart", magic_at=1):
    header = bytearray(128)
    header[0] = 1
    header[magic_at:magic_at + 9] = b"ATARI7800"
    header[11:43] = title.ljust(32, b" ")[:32]
    header[43:47] = max(0, size - 128).to_bytes(4, "big")
    header[100:128] = b"ACTUAL CART DATA STARTS HERE"
    body = bytes((i * 37 + 11) & 0xFF for i in range(max(0, size - 128)))
    return (bytes(header) + body)[:size]


files = {
    "empty.bin": b"",
    "lynx_64.lnx": lynx_header,
    "lynx_65.lnx": lynx_header + bytes([last]),
    "a7800_129.a78": atari7800(129),
    "a7800_129_other_title.a78": atari7800(129, b"\xff" * 32),
    "a7800_128.a78": atari7800(128),
    "a7800_129_magic_at_0.a78": atari7800(129, magic_at=0),
}


def lynx(data):
    if len(data) > 64:
        return crc(data[64:]), len(data) - 64
    return crc(data), len(data)


def marlo(data):
    if len(data) > 128 and data[1:10] == b"ATARI7800":
        data = data[:11] + bytes(32) + data[43:]
    return crc(data), len(data)


for name, data in files.items():
    with open(name, "wb") as out:
        out.write(data)
with open("signatures.tsv", "w") as out:
    out.write("# plugin\tfile\tsignature\tsize\textension\n")
    for plugin, rule, extension in (("lynx", lynx, ".lnx"), ("marlo", marlo, ".a78")):
        for name, data in files.items():
            value, size = rule(data)
            out.write(f"{plugin}\t{name}\t{value:08x}\t{size}\t{extension}\n")
