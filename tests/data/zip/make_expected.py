#!/usr/bin/env python3
# Writes expected.tsv: what Python's zipfile reports for every member of every archive in the
# folders go/ and libarchive/. Run from this folder: python3 make_expected.py
#
# Columns: archive path, member index, member name as hex bytes (exactly as stored), size, CRC32
# (hex) as the directory gives them, MD5 of the content zipfile extracts ("-" when it cannot),
# CRC32 (hex) of that content ("-" likewise), and "open-error" rows for archives zipfile refuses.
import hashlib
import os
import zipfile
import zlib

rows = []
for folder in ("go", "libarchive"):
    for name in sorted(os.listdir(folder)):
        if name == "SOURCE.md":
            continue
        path = f"{folder}/{name}"
        try:
            archive = zipfile.ZipFile(path)
        except Exception as error:  # not a zip for Python
            rows.append((path, "-", "-", "-", "-", "-", "-", "open-error " + type(error).__name__))
            continue
        for index, info in enumerate(archive.infolist()):
            raw = info.orig_filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")
            try:
                content = archive.read(info)
                digest = hashlib.md5(content).hexdigest()
                content_crc = f"{zlib.crc32(content):08x}"
                status = "read"
            except Exception as error:
                digest = "-"
                content_crc = "-"
                status = "read-error " + type(error).__name__
            rows.append((path, str(index), raw.hex(), str(info.file_size), f"{info.CRC:08x}",
                         digest, content_crc, status))

with open("expected.tsv", "w") as out:
    out.write("# archive\tindex\tname_hex\tsize\tcrc\tmd5\tcontent_crc\tstatus\n")
    for row in rows:
        out.write("\t".join(row) + "\n")
