#!/usr/bin/env python3
# Writes expected.tsv: what Python's gzip module makes of every gzip file in this folder (all
# members, as gzip.decompress reads them). Run from this folder: python3 make_expected.py
#
# Columns: file, status ("ok" or the error's type), length, CRC32 (hex) and MD5 of the content.
import gzip
import hashlib
import os
import zlib

with open("expected.tsv", "w") as out:
    out.write("# file\tstatus\tlength\tcrc\tmd5\n")
    for name in sorted(os.listdir(".")):
        if not (name.endswith(".gz") or name.endswith(".tgz")):
            continue
        with open(name, "rb") as f:
            data = f.read()
        try:
            content = gzip.decompress(data)
        except Exception as error:
            out.write(f"{name}\t{type(error).__name__}\t-\t-\t-\n")
            continue
        out.write(f"{name}\tok\t{len(content)}\t{zlib.crc32(content):08x}\t"
                  f"{hashlib.md5(content).hexdigest()}\n")
