#!/usr/bin/env python3
"""Generates the grain texture that the knobs, buttons, meters and the panel lay over their dark
surfaces at low opacity (resources/texture/background_overlay_01.png).

Usage: make_texture.py [output.png]
       make_texture.py --check texture.png   (exit 0 when its pixels are this script's output)

Deterministic: the same seed always gives the same bytes, so the committed PNG can be checked
against this script. Standard library only (the PNG is written with zlib and struct).

The texture tiles seamlessly: every noise layer lives on a lattice that wraps around at the image
edges. Each pixel is a grey with an alpha that grows with its distance from mid grey, so at
20 to 25 % opacity over a dark surface the grain shows as fine light specks and soft mottling
without shifting the surface's overall colour by much. Grey levels are quantised to 32 steps to
keep the file small.
"""
import os
import struct
import sys
import zlib

WIDTH = 398
HEIGHT = 392
SEED = 0x5EED0B0E
LEVELS = 32

DEFAULT_OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "texture",
                              "background_overlay_01.png")


class XorShift32:
    """Small fixed PRNG, so the output never depends on the Python version's random module."""

    def __init__(self, seed: int):
        self.state = (seed & 0xFFFFFFFF) or 1

    def next_unit(self) -> float:
        """Uniform in [-1, 1)."""
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0


def fine_grain(rng: XorShift32) -> list:
    """White noise softened by a wrapping 3 x 3 blur: grain of one to two pixels."""
    raw = [[rng.next_unit() for _ in range(WIDTH)] for _ in range(HEIGHT)]
    weights = ((1, 2, 1), (2, 4, 2), (1, 2, 1))
    out = [[0.0] * WIDTH for _ in range(HEIGHT)]
    for y in range(HEIGHT):
        for x in range(WIDTH):
            s = 0.0
            for dy in (-1, 0, 1):
                row = raw[(y + dy) % HEIGHT]
                for dx in (-1, 0, 1):
                    s += weights[dy + 1][dx + 1] * row[(x + dx) % WIDTH]
            out[y][x] = s / 16.0
    return normalised(out)


def value_noise(rng: XorShift32, cells_x: int, cells_y: int) -> list:
    """Smoothly interpolated random lattice that wraps around, so the texture tiles without seams."""
    lattice = [[rng.next_unit() for _ in range(cells_x)] for _ in range(cells_y)]
    out = [[0.0] * WIDTH for _ in range(HEIGHT)]
    for y in range(HEIGHT):
        v = y * cells_y / HEIGHT
        j = int(v)
        fy = v - j
        fy = fy * fy * (3.0 - 2.0 * fy)
        row0 = lattice[j % cells_y]
        row1 = lattice[(j + 1) % cells_y]
        for x in range(WIDTH):
            u = x * cells_x / WIDTH
            i = int(u)
            fx = u - i
            fx = fx * fx * (3.0 - 2.0 * fx)
            i0 = i % cells_x
            i1 = (i + 1) % cells_x
            top = row0[i0] + (row0[i1] - row0[i0]) * fx
            bottom = row1[i0] + (row1[i1] - row1[i0]) * fx
            out[y][x] = top + (bottom - top) * fy
    return normalised(out)


def normalised(field: list) -> list:
    """Scales a field to a peak magnitude of 1."""
    peak = max(max(abs(v) for v in row) for row in field) or 1.0
    return [[v / peak for v in row] for row in field]


def make_pixels() -> bytes:
    rng = XorShift32(SEED)
    grain = fine_grain(rng)
    mottle = value_noise(rng, 14, 14)
    detail = value_noise(rng, 46, 45)
    rows = []
    for y in range(HEIGHT):
        row = bytearray([0])  # PNG filter type 0 (none) for every row
        for x in range(WIDTH):
            n = 0.62 * grain[y][x] + 0.23 * detail[y][x] + 0.15 * mottle[y][x]
            n = max(-1.0, min(1.0, n * 1.6))
            level = min(LEVELS - 1, int((n + 1.0) * 0.5 * LEVELS))
            t = level / (LEVELS - 1)                   # 0 dark .. 1 light
            grey = int(round(16 + 224 * t))
            alpha = int(round(80 + 175 * abs(2.0 * t - 1.0)))
            row += bytes((grey, grey, grey, alpha))
        rows.append(bytes(row))
    return b"".join(rows)


def png_chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def make_png() -> bytes:
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(make_pixels(), 9))
            + png_chunk(b"IEND", b""))


def read_png_pixels(path: str) -> bytes:
    """The filtered scanlines of a PNG written by this script (one IDAT, filter type 0)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if header != struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0):
        return b""
    return zlib.decompress(idat)


def main() -> int:
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        # Compares pixels rather than file bytes, so another zlib build cannot fail the check.
        same = read_png_pixels(sys.argv[2]) == make_pixels()
        print(f"{sys.argv[2]}: {'matches' if same else 'differs from'} the generator's output")
        return 0 if same else 1
    output = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUTPUT
    data = make_png()
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "wb") as f:
        f.write(data)
    print(f"{output}: {WIDTH} x {HEIGHT} RGBA, {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
