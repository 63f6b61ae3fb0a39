#!/usr/bin/env python3
# Writes the demo databases of this folder and the small files they describe.
#
#   demo/<member name>      one KDB database text per container member
#   files/<system>/<file>   the files the records list (contents made up here)
#
# Run from this folder; the outputs are committed, so tests never need to run it.
import hashlib
import os
import zlib

SEP_1252 = b"\xac"
SEP_UTF8 = "\u00ac".encode("utf-8")


def content(system, name, size, header=b""):
    seed = f"Karvo demo file {system} / {name}\n".encode("utf-8")
    body = (seed * (size // len(seed) + 1))[:size]
    return header + body, body


def group(version, crc, size, attr, name, md5):
    g = [f"{crc:08x}", str(size), f"{attr:02x}"]
    if version >= 94:
        g.append(name)
    if version >= 96:
        g.append(md5)
    return g


def write_system(member, header_lines, version, encoding, records, folder):
    os.makedirs("demo", exist_ok=True)
    os.makedirs(os.path.join("files", folder), exist_ok=True)
    sep = SEP_UTF8 if encoding == "utf-8" else SEP_1252
    lines = [l.encode(encoding) for l in header_lines]
    for fields, notes, file_specs in records:
        groups = []
        for (fname, size, header, attr) in file_specs:
            data, checked = content(member, fname, size, header)
            with open(os.path.join("files", folder, fname), "wb") as fh:
                fh.write(data)
            crc = zlib.crc32(checked) & 0xFFFFFFFF
            md5 = hashlib.md5(checked).hexdigest()
            g = group(version, crc, len(checked), attr, fname, md5)
            groups.append([x.encode(encoding) for x in g])
        enc_fields = [x.encode(encoding) for x in fields]
        n = 32 if version == 99 else 21 if version == 98 else 18
        f = (enc_fields + [b""] * n)[:n]
        out = f + [b"0", b"0", notes.get("virus", "").encode(encoding)]
        for g in groups:
            out += g
        lines.append(sep + sep.join(out))
    with open(os.path.join("demo", member), "wb") as fh:
        fh.write(b"\r\n".join(lines) + b"\r\n")


def fields(name, publisher="", genre="", language="", country="", date="", flags="", label="",
           part="", flags2="", comments="", version="", system="", fix="", mod="", crack="",
           hack="", train="", virus="", alt="", bad=""):
    return [name, publisher, genre, language, country, date, flags, label, part, flags2,
            comments, version, system, fix, mod, crack, hack, train, virus, alt, bad]


LYNX_HEADER = b"LYNX" + bytes(60)

# Atari Lynx: version 99, UTF-8 text, MD5 digests, a RomCenter plug-in key (normalisation
# type 5: the 64-byte header of each file is not checksummed).
write_system(
    "Atari Lynx",
    ["KDBvs: 99", "Mnftr: Atari", "Types: lnx lyx", "Image: 0", "Media: 2", "Multi: 0",
     "Versn: 2024.1", "Authr: Karvo demo <demo@karvo.example.org>", "Mess : lynx",
     "plugin=lynx.dll", "--==--"],
    99, "utf-8",
    [
        (fields("Blue Lightning", "Epyx", "16", "en", "USA", "1989", "!", comments="Launch title"),
         {}, [("Blue Lightning (1989)(Epyx).lnx", 300, LYNX_HEADER, 0)]),
        (fields("Chip's Challenge", "Epyx", "12", "en", "USA", "1989", "a2 h tr de",
                hack="Levelhack", version="1.1"),
         {}, [("Chip's Challenge v1.1 (1989)(Epyx)[a2].lnx", 260, LYNX_HEADER, 0)]),
        (fields("Électrocop", "Epyx", "1", "fr", "Europe", "1989", "|1000|0", flags2="cp"),
         {}, [("Electrocop (1989)(Epyx)(PAL).lnx", 280, LYNX_HEADER, 0)]),
        (fields("ZZZ_UNK Lynx prototype", flags="b"), {},
         [("zzz_unk_proto.lnx", 120, LYNX_HEADER, 0)]),
    ],
    "Atari Lynx")

# Commodore Amiga: version 98, code page 1252 text (é is E9, the separator AC), a multi-file
# set (one entry, two files) and a set of parts (two entries, part 1 and 2 of 2).
write_system(
    "Commodore Amiga",
    ["KDBvs: 98", "Mnftr: Commodore", "Types: adf dms", "Media: 0", "Multi: 1",
     "Versn: 1.0", "Authr: Karvo demo", "--==--"],
    98, "cp1252",
    [
        (fields("Alpha Quest", "Démo Soft", "2", "de", "Germany", "1991", "cr Skid t2",
                crack="Skid", train="+2", system="A500", alt="", bad=""),
         {}, [("Alpha Quest (Disk 1).adf", 400, b"", 0), ("Alpha Quest (Disk 2).adf", 410, b"", 0)]),
        (fields("Beta Racer", "Speedy", "13", "en", "", "1992", "|1000|0", part="1|2|A"),
         {}, [("Beta Racer (Disk 1 of 2).adf", 380, b"", 0)]),
        (fields("Beta Racer", "Speedy", "13", "en", "", "1992", "|1000|0", part="2|2|A"),
         {}, [("Beta Racer (Disk 2 of 2).adf", 390, b"", 0)]),
        (fields("Gamma Demo", "", "", "", "", "1990", "|1031|0", label="Crew", virus="SCA"),
         {"virus": ""}, [("Gamma Demo.adf", 200, b"", 0)]),
        (fields("Hidden Tool", flags="|0000|1"), {}, [("hidden tool.adf", 64, b"", 0)]),
    ],
    "Commodore Amiga")

# Nintendo NES: the old version 0.90 form (no file names, no MD5), media Rom.
write_system(
    "Nintendo NES",
    ["KDBvs: 0.90", "Mnftr: Nintendo", "Types: nes", "Media: 1", "Multi: 0",
     "Versn: 0.9", "--==--"],
    90, "cp1252",
    [
        (fields("Delta Force", "Acme", "16", "en", "Japan", "1987", "p", version="1.0"),
         {"virus": "none"}, [("delta force.nes", 160, b"", 0)]),
        (fields("Omega", "Acme", "11", "M3", "Europe", "1988", "o f2"),
         {}, [("omega.nes", 170, b"", 0)]),
    ],
    "Nintendo NES")
