#!/usr/bin/env python3
"""Paints the demo picture: a still life of fruit on a wooden table, 320 x 240,
written as an 8-bit palette BMP (BI_RGB, bottom row first, 256-colour palette).

Only the standard library is used, so the picture can be remade on any machine:

    python3 tools/make_fruits.py assets/fruits8.bmp

Every shape is a signed distance field (negative inside). A fruit's surface is
lit as a rounded body: the normal comes from the field's gradient and from how
deep the point lies inside the shape. Each pixel averages 3 x 3 samples, and the
picture is reduced to 256 colours by median cut with Floyd-Steinberg dithering.
"""

import math
import struct
import sys

W, H = 320, 240
SAMPLES = 3
TABLE_TOP = 150            # wall above, table below
LIGHT = (-0.55, -0.65, 0.52)  # towards the light: up and to the left, in front

_n = math.sqrt(sum(c * c for c in LIGHT))
LIGHT = tuple(c / _n for c in LIGHT)


# ---------------------------------------------------------------- distance fields

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry, angle=0.0):
    ca, sa = math.cos(angle), math.sin(angle)

    def d(x, y):
        u = ((x - cx) * ca + (y - cy) * sa) / rx
        v = (-(x - cx) * sa + (y - cy) * ca) / ry
        return (math.hypot(u, v) - 1.0) * min(rx, ry)
    return d


def smooth_union(a, b, k):
    def d(x, y):
        da, db = a(x, y), b(x, y)
        h = max(0.0, min(1.0, 0.5 + 0.5 * (db - da) / k))
        return db * (1 - h) + da * h - k * h * (1 - h)
    return d


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


def gradient(f, x, y, e=0.5):
    gx = f(x + e, y) - f(x - e, y)
    gy = f(x, y + e) - f(x, y - e)
    n = math.hypot(gx, gy) or 1.0
    return gx / n, gy / n


# ---------------------------------------------------------------- colour helpers

def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def scale(c, k):
    return tuple(v * k for v in c)


def hash_noise(x, y, seed=0):
    """Smooth value noise in 0..1 on a grid of one unit."""
    def h(i, j):
        n = (i * 374761393 + j * 668265263 + seed * 982451653) & 0xFFFFFFFF
        n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
        return (n & 0xFFFF) / 65535.0
    x0, y0 = math.floor(x), math.floor(y)
    fx, fy = x - x0, y - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = h(x0, y0) + (h(x0 + 1, y0) - h(x0, y0)) * fx
    b = h(x0, y0 + 1) + (h(x0 + 1, y0 + 1) - h(x0, y0 + 1)) * fx
    return a + (b - a) * fy


# ---------------------------------------------------------------- the fruit

class Body:
    """A rounded fruit: field, radius of its roundness, base colour function,
    shininess."""

    def __init__(self, field, radius, colour, shine=0.5, gloss=24):
        self.field, self.radius, self.colour = field, radius, colour
        self.shine, self.gloss = shine, gloss

    def shade(self, x, y):
        d = self.field(x, y)
        gx, gy = gradient(self.field, x, y)
        s = max(0.0, min(1.0, 1.0 + d / self.radius))  # 1 at the rim, 0 deep inside
        nz = math.sqrt(max(0.0, 1.0 - s * s))
        n = (gx * s, gy * s, nz)
        diffuse = max(0.0, sum(n[i] * LIGHT[i] for i in range(3)))
        # Reflection of the light about the normal, seen from the front (0, 0, 1).
        rz = 2 * sum(n[i] * LIGHT[i] for i in range(3)) * n[2] - LIGHT[2]
        specular = max(0.0, rz) ** self.gloss * self.shine
        base = self.colour(x, y, n)
        rim = 0.35 * max(0.0, n[1]) * s  # light bounced up from the table
        lit = scale(base, 0.22 + 0.85 * diffuse + rim * 0.4)
        return tuple(min(255.0, v + 255 * specular) for v in lit)


def apple_colour(x, y, n):
    red, deep, yellow = (200, 30, 28), (120, 12, 20), (230, 180, 60)
    streak = hash_noise(x * 0.35, y * 0.05, 3)
    c = mix(red, deep, 0.6 * streak)
    # A blush of yellow towards the lower right, away from the light.
    return mix(c, yellow, max(0.0, (x - 118) / 40.0 + (y - 150) / 60.0) * 0.45)


def orange_colour(x, y, n):
    dimple = hash_noise(x * 0.9, y * 0.9, 7)
    return mix((245, 135, 20), (210, 95, 10), dimple * 0.5)


def pear_colour(x, y, n):
    speckle = hash_noise(x * 1.3, y * 1.3, 11)
    c = mix((165, 190, 60), (205, 200, 80), (y - 80) / 90.0)
    return mix(c, (120, 130, 40), 0.35 * (speckle > 0.82))


def banana_colour(x, y, n):
    c = (240, 205, 55)
    c = mix(c, (200, 170, 40), hash_noise(x * 0.08, y * 0.3, 5) * 0.4)
    tip = min(abs(x - 191), abs(x - 313))
    return mix((95, 70, 30), c, tip / 7.0)


def grape_colour(x, y, n):
    return (105, 40, 110)


def leaf_colour(x, y, n):
    return mix((50, 120, 40), (90, 160, 60), hash_noise(x * 0.2, y * 0.2, 9))


def build_scene():
    """Shapes from back to front; each is (field, shader). Shadows separately."""
    shapes = []
    shadows = []

    # Bunch of grapes at the back on the left, hanging from a stem.
    grapes = [(64, 98), (82, 96), (100, 100), (55, 114), (73, 113), (91, 115), (109, 117),
              (64, 130), (82, 131), (100, 133), (73, 147), (91, 148), (82, 163)]
    shadows.append((84, 176, 44, 8))
    stem = ellipse(86, 86, 2.5, 10, 0.4)
    shapes.append((stem, Body(stem, 3, lambda x, y, n: (95, 75, 40), 0.1).shade))
    for gx, gy in grapes:
        f = circle(gx, gy, 10.5)
        shapes.append((f, Body(f, 10.5, grape_colour, 0.7, 30).shade))

    # Pear behind the apple, to the right of the grapes.
    pear = smooth_union(circle(150, 128, 30), circle(146, 88, 17), 18)
    shadows.append((152, 168, 36, 7))
    shapes.append((pear, Body(pear, 26, pear_colour, 0.35, 16).shade))
    pear_stem = ellipse(143, 64, 2.2, 9, -0.35)
    shapes.append((pear_stem, Body(pear_stem, 2.5, lambda x, y, n: (90, 65, 35), 0.1).shade))

    # Banana lying across the right of the table.
    outer = circle(252, 76, 122)
    inner = circle(252, 54, 118)
    banana = intersect(subtract(outer, inner), ellipse(252, 186, 62, 34))
    shadows.append((252, 200, 58, 6))
    shapes.append((banana, Body(banana, 11, banana_colour, 0.45, 20).shade))

    # Orange in front on the right.
    orange = circle(226, 168, 29)
    shadows.append((232, 196, 34, 7))
    shapes.append((orange, Body(orange, 29, orange_colour, 0.3, 12).shade))
    navel = circle(219, 150, 2.2)
    shapes.append((navel, Body(navel, 2.2, lambda x, y, n: (110, 110, 40), 0.0).shade))

    # Apple in front on the left, with a dip at its top, a stem and a leaf.
    apple = subtract(smooth_union(circle(108, 170, 33), circle(126, 168, 28), 14), circle(116, 130, 9))
    shadows.append((120, 203, 44, 8))
    shapes.append((apple, Body(apple, 30, apple_colour, 0.8, 40).shade))
    apple_stem = ellipse(117, 133, 2.2, 10, 0.25)
    shapes.append((apple_stem, Body(apple_stem, 2.5, lambda x, y, n: (85, 55, 30), 0.1).shade))
    leaf = ellipse(132, 128, 14, 5.5, -0.5)
    shapes.append((leaf, Body(leaf, 5, leaf_colour, 0.3, 20).shade))

    return shapes, shadows


def background(x, y, shadows):
    if y < TABLE_TOP:
        # Warm wall, lighter towards the upper left.
        t = y / TABLE_TOP
        c = mix((238, 226, 200), (196, 176, 142), t * 0.8 + x / W * 0.25)
        return scale(c, 0.94 + 0.06 * hash_noise(x * 0.05, y * 0.05, 1))
    # Wooden table: grain that bends, planks, darker towards the front.
    t = (y - TABLE_TOP) / (H - TABLE_TOP)
    grain = math.sin(x * 0.09 + 3.0 * hash_noise(x * 0.01, y * 0.15, 2) + y * 0.02)
    c = mix((168, 110, 62), (128, 78, 40), 0.5 + 0.5 * grain)
    c = scale(c, 1.0 - 0.3 * t)
    if y < TABLE_TOP + 3:
        c = mix(c, (215, 170, 120), 0.6)  # the lit front edge of the table top
    shade = 1.0
    for sx, sy, rx, ry in shadows:
        d = math.hypot((x - sx) / rx, (y - sy) / ry)
        shade *= 1.0 - 0.55 * max(0.0, min(1.0, 1.3 - d))
    return scale(c, shade)


def render():
    shapes, shadows = build_scene()
    pixels = []
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    for py in range(H):
        for px in range(W):
            acc = [0.0, 0.0, 0.0]
            for oy in offsets:
                for ox in offsets:
                    x, y = px + ox, py + oy
                    colour = None
                    for field, shader in reversed(shapes):
                        if field(x, y) < 0:
                            colour = shader(x, y)
                            break
                    if colour is None:
                        colour = background(x, y, shadows)
                    for i in range(3):
                        acc[i] += colour[i]
            pixels.append(tuple(min(255.0, max(0.0, v / (SAMPLES * SAMPLES))) for v in acc))
    return pixels


# ---------------------------------------------------------------- palette and file

def median_cut(pixels, count):
    def make_box(members):
        ranges = [max(p[ch] for p in members) - min(p[ch] for p in members) for ch in range(3)]
        channel = max(range(3), key=lambda ch: ranges[ch])
        return [ranges[channel] * math.sqrt(len(members)), channel, members]

    boxes = [make_box([tuple(int(v) for v in p) for p in pixels])]
    while len(boxes) < count:
        # Split the box with the widest channel range, weighted by its size.
        best = max(range(len(boxes)), key=lambda i: boxes[i][0] if len(boxes[i][2]) > 1 else -1)
        score, channel, members = boxes[best]
        if score <= 0 or len(members) < 2:
            break
        boxes.pop(best)
        members = sorted(members, key=lambda p: p[channel])
        half = len(members) // 2
        boxes += [make_box(members[:half]), make_box(members[half:])]
    palette = [tuple(round(sum(p[ch] for p in m) / len(m)) for ch in range(3)) for _, _, m in boxes]
    while len(palette) < count:
        palette.append((0, 0, 0))
    return palette


def nearest_index(palette, cache, c):
    key = (int(c[0]) >> 2, int(c[1]) >> 2, int(c[2]) >> 2)
    if key in cache:
        return cache[key]
    best, best_d = 0, 1 << 30
    for i, p in enumerate(palette):
        d = (p[0] - c[0]) ** 2 * 3 + (p[1] - c[1]) ** 2 * 4 + (p[2] - c[2]) ** 2 * 2
        if d < best_d:
            best, best_d = i, d
    cache[key] = best
    return best


def dither(pixels, palette):
    work = [list(p) for p in pixels]
    cache = {}
    indices = [0] * (W * H)
    for y in range(H):
        for x in range(W):
            i = y * W + x
            old = [max(0.0, min(255.0, v)) for v in work[i]]
            k = nearest_index(palette, cache, old)
            indices[i] = k
            err = [old[ch] - palette[k][ch] for ch in range(3)]
            for dx, dy, wgt in ((1, 0, 7 / 16), (-1, 1, 3 / 16), (0, 1, 5 / 16), (1, 1, 1 / 16)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < W and ny < H:
                    t = work[ny * W + nx]
                    for ch in range(3):
                        t[ch] += err[ch] * wgt
    return indices


def write_bmp(path, indices, palette):
    stride = (W + 3) & ~3
    data = bytearray()
    for y in range(H - 1, -1, -1):  # bottom row first
        row = bytes(indices[y * W:(y + 1) * W])
        data += row + b"\0" * (stride - W)
    palette_bytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(palette_bytes)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, len(data), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette_bytes + data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_fruits.py OUTPUT.bmp")
    pixels = render()
    palette = median_cut(pixels, 256)
    write_bmp(sys.argv[1], dither(pixels, palette), palette)


if __name__ == "__main__":
    main()
