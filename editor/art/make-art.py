#!/usr/bin/env python3
"""Draws PlugTuner's pictures at build time as icon files (32-bit colour with alpha and a mask),
so that no binary picture lives in the sources.

usage: make-art.py OUTDIR    writes OUTDIR/<name>.ico for every picture below
"""
import math
import os
import struct
import sys

SAMPLES = 4  # per pixel and axis, for smooth edges

BLUE = (38, 104, 178)
LIGHT_BLUE = (120, 178, 232)
GREEN = (46, 150, 64)
RED = (196, 48, 40)
ORANGE = (232, 140, 28)
GREY = (120, 120, 120)
PAPER = (250, 250, 246)
WHITE = (255, 255, 255)


# Shapes: functions (x, y) -> bool over continuous picture coordinates.
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, outer, inner, start_deg=0, end_deg=360):
    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not inner * inner <= d2 <= outer * outer:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return start_deg <= angle <= end_deg
    return inside


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if radius <= 0:
            return True
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def thick_line(x0, y0, x1, y1, width):
    length = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / length, (y1 - y0) / length

    def inside(x, y):
        t = (x - x0) * ux + (y - y0) * uy
        t = min(max(t, 0.0), length)
        px, py = x0 + t * ux, y0 + t * uy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def render(width, height, layers):
    """layers: (shape, colour) painted in order; returns rows of (r, g, b, a), top row first.
    Coordinates are scaled so that a picture is drawn in a 0..1 box by its width."""
    pixels = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = None
                    for shape, fill in layers:
                        if shape(x, y):
                            colour = fill
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = SAMPLES * SAMPLES
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                            round(255 * acc[3] / n)))
        pixels.append(row)
    return pixels


def ico_file(images):
    """images: list of pixel rows as from render()."""
    header = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    bodies = b""
    offset = 6 + 16 * len(images)
    for pixels in images:
        height = len(pixels)
        width = len(pixels[0])
        xor = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
        mask_stride = ((width + 31) // 32) * 4
        mask = b""
        for row in reversed(pixels):
            bits = bytearray(mask_stride)
            for x, (_, _, _, a) in enumerate(row):
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(bits)
        info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        body = info + xor + mask
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(body), offset)
        offset += len(body)
        bodies += body
    return header + entries + bodies


# The pictures. Each draws at the size asked for, in coordinates of that size.
def globe_with_arrow(size):
    s = size / 32.0
    return render(size, size, [
        (circle(15 * s, 15 * s, 13.5 * s), BLUE),
        (circle(15 * s, 15 * s, 12 * s), LIGHT_BLUE),
        (ring(15 * s, 15 * s, 12 * s, 10.8 * s), BLUE),
        (rect(14.4 * s, 3 * s, 15.6 * s, 27 * s), BLUE),
        (rect(3 * s, 14.4 * s, 27 * s, 15.6 * s), BLUE),
        (ring(15 * s, 15 * s, 6.6 * s, 5.4 * s, 0, 360), BLUE),
        (rect(19 * s, 14 * s, 27 * s, 24 * s), GREEN),
        (polygon([(15 * s, 23 * s), (31 * s, 23 * s), (23 * s, 31.5 * s)]), GREEN),
    ])


def plug(size):
    s = size / 40.0
    return render(size, size, [
        (rect(4 * s, 6 * s, 36 * s, 34 * s, 5 * s), BLUE),
        (rect(6 * s, 8 * s, 34 * s, 32 * s, 4 * s), LIGHT_BLUE),
        (rect(13 * s, 2 * s, 17 * s, 10 * s), GREY),
        (rect(23 * s, 2 * s, 27 * s, 10 * s), GREY),
        (rect(17 * s, 13 * s, 23 * s, 22 * s), WHITE),
        (polygon([(11 * s, 21 * s), (29 * s, 21 * s), (20 * s, 30 * s)]), WHITE),
    ])


def pages(width, height):
    s = width / 36.0
    return render(width, height, [
        (rect(8 * s, 2 * s, 34 * s, 38 * s, 1.5 * s), GREY),
        (rect(9 * s, 3 * s, 33 * s, 37 * s, 1 * s), PAPER),
        (rect(2 * s, 10 * s, 28 * s, height - 2 * s, 1.5 * s), GREY),
        (rect(3 * s, 11 * s, 27 * s, height - 3 * s, 1 * s), PAPER),
        (rect(7 * s, 17 * s, 23 * s, 18.5 * s), LIGHT_BLUE),
        (rect(7 * s, 22 * s, 21 * s, 23.5 * s), LIGHT_BLUE),
        (rect(7 * s, 27 * s, 23 * s, 28.5 * s), LIGHT_BLUE),
        (rect(7 * s, 32 * s, 18 * s, 33.5 * s), LIGHT_BLUE),
        (circle(22 * s, height - 12 * s, 7 * s), ORANGE),
        (rect(18 * s, height - 13 * s, 26 * s, height - 11 * s), WHITE),
        (rect(21 * s, height - 16 * s, 23 * s, height - 8 * s), WHITE),
    ])


def plus(size):
    s = size / 16.0
    return render(size, size, [
        (circle(8 * s, 8 * s, 7.5 * s), GREEN),
        (rect(4 * s, 7 * s, 12 * s, 9 * s), WHITE),
        (rect(7 * s, 4 * s, 9 * s, 12 * s), WHITE),
    ])


def tick(size):
    s = size / 16.0
    return render(size, size, [
        (thick_line(2.5 * s, 8.5 * s, 6.5 * s, 12.5 * s, 3 * s), GREEN),
        (thick_line(6.5 * s, 12.5 * s, 13.5 * s, 3.5 * s, 3 * s), GREEN),
    ])


def cross(size):
    s = size / 16.0
    return render(size, size, [
        (thick_line(3.5 * s, 3.5 * s, 12.5 * s, 12.5 * s, 3 * s), RED),
        (thick_line(12.5 * s, 3.5 * s, 3.5 * s, 12.5 * s, 3 * s), RED),
    ])


def reload_arrow(size):
    s = size / 16.0
    return render(size, size, [
        (ring(8 * s, 8 * s, 6.5 * s, 4 * s, 0, 290), BLUE),
        (polygon([(9 * s, 0.5 * s), (14.5 * s, 3.5 * s), (9 * s, 7 * s)]), BLUE),
    ])


def marker(size):
    s = size / 9.0
    return render(size, size, [(polygon([(1 * s, 0.5 * s), (8.5 * s, 4.5 * s), (1 * s, 8.5 * s)]), ORANGE)])


PICTURES = {
    "plugtuner": lambda: [globe_with_arrow(16), globe_with_arrow(32), globe_with_arrow(48)],
    "header": lambda: [globe_with_arrow(32)],
    "plug": lambda: [plug(40)],
    "pages": lambda: [pages(36, 52)],
    "pages-small": lambda: [pages(36, 44)],
    "add": lambda: [plus(16)],
    "set": lambda: [tick(16)],
    "abort": lambda: [cross(16)],
    "reset": lambda: [reload_arrow(16)],
    "marker": lambda: [marker(9)],
}


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, draw in PICTURES.items():
        path = os.path.join(out_dir, name + ".ico")
        with open(path + ".tmp", "wb") as stream:
            stream.write(ico_file(draw()))
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
