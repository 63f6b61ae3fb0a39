#!/usr/bin/env python3
# Writes expected.tsv (and the *.range files) for the PNG files of this folder, with a PNG
# reader of its own (zlib and struct only), so the screenshot decoder is checked against a
# second, independent reading.
#
# The expected output is the screenshot decoder's: 8-bit samples, palette and grey expanded to
# RGB, tRNS turned into alpha, a bKGD colour composed under the image (no alpha left), and
# gamma corrected for a 2.2 screen when the file has gAMA. Samples are given as ranges: exact
# for 8-bit sources (the correction is 255 * (v / 255) ^ (1 / (file gamma * 2.2)), rounded, with
# the exponent kept to 5 decimals); for 16-bit sources the output may be the corrected value of
# any input sharing the top 11 bits, plus or minus 1; a partly transparent 16-bit pixel over a
# background is not predicted.
#
# expected.tsv columns: file, ok|fail, width, height, channels, background (r,g,b or -),
# pixels: CRC-32 of the expected samples when every sample is exact, "range" when a
# <file>.range holds the low bytes followed by the high bytes, "-" otherwise.
#
# Usage: reference_decode.py [folder]   (default: the folder of this script)

import math
import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
SCREEN_GAMMA = 220000  # fixed point, 5 decimals
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]
DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
# 16-bit files that get a .range file.
RANGE_FILES = {"basn0g16.png", "basi2c16.png", "basn4a16.png", "basn6a16.png", "tbbn2c16.png",
               "g25n0g16.png"}


class Broken(Exception):
    pass


def read_chunks(data):
    if data[:8] != SIGNATURE:
        raise Broken("signature")
    pos = 8
    while True:
        if pos + 12 > len(data):
            raise Broken("truncated")
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        stored = data[pos + 8 + length:pos + 12 + length]
        if len(body) != length or len(stored) != 4:
            raise Broken("truncated")
        good = zlib.crc32(kind + body) == struct.unpack(">I", stored)[0]
        if not good and not kind[0] & 0x20:
            raise Broken("CRC of " + kind.decode("latin-1"))
        pos += 12 + length
        if good:
            yield kind, body
        if kind == b"IEND":
            return


def unfilter(kind, line, prior, bpp):
    out = bytearray(line)
    for i in range(len(out)):
        a = out[i - bpp] if i >= bpp else 0
        b = prior[i]
        c = prior[i - bpp] if i >= bpp else 0
        if kind == 0:
            pred = 0
        elif kind == 1:
            pred = a
        elif kind == 2:
            pred = b
        elif kind == 3:
            pred = (a + b) // 2
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        else:
            raise Broken("filter type")
        out[i] = (out[i] + pred) & 0xFF
    return out


def unpack(line, depth, count):
    if depth == 8:
        return list(line[:count])
    if depth == 16:
        return [line[2 * i] << 8 | line[2 * i + 1] for i in range(count)]
    per_byte = 8 // depth
    mask = (1 << depth) - 1
    return [(line[i // per_byte] >> (8 - depth * (i % per_byte + 1))) & mask for i in range(count)]


def decode_raw(data):
    header = palette = trns = bkgd = None
    gamma = None
    idat = []
    for kind, body in read_chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body) - 2, 3)]
        elif kind == b"tRNS":
            trns = body
        elif kind == b"bKGD":
            bkgd = body
        elif kind == b"gAMA":
            gamma = struct.unpack(">I", body)[0] or None
        elif kind == b"IDAT":
            idat.append(body)
    if header is None:
        raise Broken("no IHDR")
    width, height, depth, ctype, _, _, interlace = header
    if ctype not in DEPTHS or depth not in DEPTHS[ctype]:
        raise Broken("colour type %d depth %d" % (ctype, depth))
    if not idat:
        raise Broken("no IDAT")
    if ctype == 3 and palette is None:
        raise Broken("no PLTE")
    raw = zlib.decompress(b"".join(idat))
    channels = SAMPLES[ctype]
    bpp = max(1, channels * depth // 8)
    pixels = [[None] * width for _ in range(height)]
    pos = 0
    for xs, ys, dx, dy in (ADAM7 if interlace else [(0, 0, 1, 1)]):
        pass_width = (width - xs + dx - 1) // dx
        pass_height = (height - ys + dy - 1) // dy
        if pass_width == 0 or pass_height == 0:
            continue
        row_bytes = (pass_width * channels * depth + 7) // 8
        prior = bytearray(row_bytes)
        for r in range(pass_height):
            line = unfilter(raw[pos], raw[pos + 1:pos + 1 + row_bytes], prior, bpp)
            pos += 1 + row_bytes
            values = unpack(line, depth, pass_width * channels)
            for i in range(pass_width):
                pixels[ys + r * dy][xs + i * dx] = values[i * channels:(i + 1) * channels]
            prior = line
    return width, height, depth, ctype, palette, trns, bkgd, gamma, pixels


def gamma_exponent(gamma):
    # No correction when file gamma x screen gamma is within 5 % of 1.
    product = gamma * SCREEN_GAMMA / 100000
    if 95000 <= product <= 105000:
        return None
    return math.floor(1e15 / gamma / SCREEN_GAMMA + 0.5) * 0.00001


def correct8(value, exponent):
    if exponent is None or value in (0, 255):
        return value
    return int(math.floor(255 * math.pow(value / 255.0, exponent) + 0.5))


def range16(value, exponent):
    if exponent is None:
        return value >> 8, value >> 8
    low, high = value & ~0x1F, value | 0x1F
    lo = math.floor(255 * math.pow(low / 65535.0, exponent)) - 1
    hi = math.ceil(255 * math.pow(high / 65535.0, exponent)) + 1
    return max(0, lo), min(255, hi)


def expected(data):
    width, height, depth, ctype, palette, trns, bkgd, gamma, pixels = decode_raw(data)
    exponent = gamma_exponent(gamma) if gamma else None
    wide = depth == 16 and ctype != 3
    top = 255 if ctype == 3 else (1 << depth) - 1
    # Colour samples brought to 8 bits (16-bit ones kept, they become ranges).
    scale = 1 if ctype == 3 or depth >= 8 else 255 // top

    def colour_range(value):
        if wide:
            return range16(value, exponent)
        v = correct8(value * scale, exponent)
        return v, v

    background = None
    if bkgd is not None:
        if ctype == 3:
            background = palette[bkgd[0]]
        elif ctype in (0, 4):
            background = (struct.unpack(">H", bkgd[:2])[0],) * 3
        else:
            background = struct.unpack(">HHH", bkgd[:6])
    reported = None
    if background is not None:
        if ctype == 3 or depth == 8:
            reported = background
        elif depth == 16:
            reported = tuple(v >> 8 for v in background)
        else:
            reported = tuple(v * scale for v in background)

    has_alpha = ctype in (4, 6) or trns is not None
    out_channels = 3 if background is not None or not has_alpha else 4
    low = bytearray()
    high = bytearray()
    for row in pixels:
        for px in row:
            if ctype == 3:
                colour = palette[px[0]]
                alpha = trns[px[0]] if trns is not None and px[0] < len(trns) else 255
                alpha_top = 255
            else:
                colour = tuple(px[:3]) if ctype in (2, 6) else (px[0],) * 3
                alpha_top = top
                if ctype in (4, 6):
                    alpha = px[-1]
                elif trns is not None:
                    key = struct.unpack(">HHH", trns[:6]) if ctype == 2 else (
                        struct.unpack(">H", trns[:2])[0],) * 3
                    alpha = 0 if colour == key else top
                else:
                    alpha = top
            samples = []
            if background is not None:
                for c, b in zip(colour, background):
                    if alpha == alpha_top:
                        samples.append(colour_range(c))
                    elif alpha == 0:
                        samples.append(colour_range(b))
                    elif not wide and (exponent is None or gamma == 100000):
                        # Composed in linear light, which is the sample scale for gamma 1.0.
                        mixed = (c * scale * alpha + b * scale * (255 - alpha) + 127) // 255
                        v = correct8(mixed, exponent)
                        samples.append((v, v))
                    else:
                        samples.append((0, 255))
            else:
                samples = [colour_range(c) for c in colour]
                if out_channels == 4:
                    a = alpha >> 8 if wide else (alpha * 255 // alpha_top)
                    samples.append((a, a))
            for lo, hi in samples:
                low.append(lo)
                high.append(hi)
    return width, height, out_channels, reported, bytes(low), bytes(high)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    lines = ["# file\tresult\twidth\theight\tchannels\tbackground\tpixels"]
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".png"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        try:
            width, height, channels, reported, low, high = expected(data)
        except (Broken, zlib.error) as e:
            if not name.startswith("x"):
                sys.exit("%s: unexpected failure: %s" % (name, e))
            lines.append("%s\tfail\t-\t-\t-\t-\t-" % name)
            continue
        if name.startswith("x"):
            sys.exit("%s: a damaged file was read" % name)
        back = "-" if reported is None else "%d,%d,%d" % reported
        if low == high:
            pixels = "%08x" % zlib.crc32(low)
        elif name in RANGE_FILES:
            pixels = "range"
            with open(os.path.join(folder, name[:-4] + ".range"), "wb") as f:
                f.write(low + high)
        else:
            pixels = "-"
        lines.append("%s\tok\t%d\t%d\t%d\t%s\t%s" % (name, width, height, channels, back, pixels))
    with open(os.path.join(folder, "expected.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
