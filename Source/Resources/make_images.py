#!/usr/bin/env python3
"""Draws the program's images (run by hand; the results are committed)."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ACCENT = (0x00, 0x80, 0xC0)
DARK = (0x00, 0x40, 0x80)
WHITE = (255, 255, 255)
SUPER = 4


def render(w, h, layers):
    """layers: list of (colour, inside(x, y)) in units of the image; later layers paint over earlier."""
    px = []
    for y in range(h):
        row = []
        for x in range(w):
            r = g = b = a = 0.0
            for colour, inside in layers:
                hits = 0
                for sy in range(SUPER):
                    for sx in range(SUPER):
                        if inside(x + (sx + 0.5) / SUPER, y + (sy + 0.5) / SUPER):
                            hits += 1
                cov = hits / (SUPER * SUPER)
                if cov:
                    # "over" compositing with straight alpha
                    na = cov + a * (1 - cov)
                    r = (colour[0] * cov + r * a * (1 - cov)) / na
                    g = (colour[1] * cov + g * a * (1 - cov)) / na
                    b = (colour[2] * cov + b * a * (1 - cov)) / na
                    a = na
            row.append((round(r), round(g), round(b), round(a * 255)))
        px.append(row)
    return px


def png_bytes(px):
    h, w = len(px), len(px[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in px)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib_bytes(px):
    """A 32-bit BGRA icon image: header with doubled height, bottom-up pixels, then the AND mask."""
    h, w = len(px), len(px[0])
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(px) for p in row)
    stride = ((w + 31) // 32) * 4
    mask = b"\0" * (stride * h)
    return header + pixels + mask


def ico_bytes(images):
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for px in images:
        h, w = len(px), len(px[0])
        blob = dib_bytes(px)
        entries.append(struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ring(cx, cy, r_out, r_in, gap_from=None, gap_to=None):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if not (r_in <= d <= r_out):
            return False
        if gap_from is None:
            return True
        ang = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return not (gap_from <= ang <= gap_to)
    return inside


def polygon(points):
    def inside(x, y):
        n, c = len(points), False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return inside


def thick_line(x0, y0, x1, y1, width):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2
    return inside


def icon(size):
    s = size / 16.0
    # a blue tile holding a white drive with a dark activity light
    return render(size, size, [
        (ACCENT, rounded_rect(0.5 * s, 0.5 * s, 15.5 * s, 15.5 * s, 3 * s)),
        (WHITE, rounded_rect(3 * s, 4.5 * s, 13 * s, 11.5 * s, 1.2 * s)),
        (DARK, rounded_rect(4.2 * s, 9 * s, 11.8 * s, 10.2 * s, 0.4 * s)),
        (ACCENT, lambda x, y: math.hypot(x - 11 * s, y - 6.5 * s) <= 0.9 * s),
    ])


def banner():
    w, h = 250, 60
    letters = []
    # "D" drawn from a bar and a ring half, then a light underline
    letters.append((WHITE, rounded_rect(20, 14, 25, 46, 1)))
    letters.append((WHITE, lambda x, y: x >= 22 and ring(30, 30, 16, 11)(x, y)))
    letters.append((WHITE, rounded_rect(22, 14, 30, 19, 0.5)))
    letters.append((WHITE, rounded_rect(22, 41, 30, 46, 0.5)))
    return render(w, h, [
        (DARK, lambda x, y: True),
        (ACCENT, polygon([(0, 0), (170, 0), (130, 60), (0, 60)])),
        *letters,
        (WHITE, rounded_rect(60, 28, 225, 32, 2)),
        (WHITE, rounded_rect(60, 38, 180, 41, 1.5)),
    ])


def save(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    save("drevik.ico", ico_bytes([icon(n) for n in (256, 48, 32, 24, 16)]))
    save("drevik_banner_4.png", png_bytes(banner()))
    save("reload-2x.png", png_bytes(render(16, 16, [
        (WHITE, ring(8, 8.5, 6.5, 4.3, 40, 100)),
        (WHITE, polygon([(9.5, 0.5), (15.5, 3.5), (10, 7.5)])),
    ])))
    save("file.png", png_bytes(render(16, 16, [
        (WHITE, polygon([(3, 1), (10, 1), (13.5, 4.5), (13.5, 15), (3, 15)])),
        (DARK, polygon([(10, 1), (13.5, 4.5), (10, 4.5)])),
        (DARK, rounded_rect(5, 7.5, 11.5, 8.5, 0.3)),
        (DARK, rounded_rect(5, 10, 11.5, 11, 0.3)),
    ])))
    save("check.png", png_bytes(render(12, 12, [
        (ACCENT, polygon([(1.5, 6.5), (3.5, 4.5), (5, 6), (9, 1.5), (11, 3.5), (5, 10)])),
    ])))
    save("stop.png", png_bytes(render(12, 12, [(ACCENT, rounded_rect(2.5, 2.5, 9.5, 9.5, 1))])))
    save("caret-top.png", png_bytes(render(8, 8, [(WHITE, polygon([(0, 6), (4, 1.5), (8, 6)]))])))
    save("caret-bottom.png", png_bytes(render(8, 8, [(WHITE, polygon([(0, 2), (8, 2), (4, 6.5)]))])))
    save("caret-right.png", png_bytes(render(8, 8, [(WHITE, polygon([(2, 0), (6.5, 4), (2, 8)]))])))


if __name__ == "__main__":
    main()
