#!/usr/bin/env python3
"""Draws the panel's wires from the stand-in's VCD (KVSIM_VCD) as a logic
analyser shows them, with the bytes and commands that sigrok-cli decodes:
the whole bring-up, its first commands, and the start of the frame.

Usage: wire_picture.py WIRES.vcd OUT.png   (needs sigrok-cli and Pillow)
"""
import bisect
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

WIRES = ["RST", "DC", "BL", "CS", "SCLK", "MOSI"]
WIDTH = 1400
LEFT = 70            # room for the wire names
RIGHT = 20
ROW = 30             # height of one wire's row
LEVEL = 18           # height of a high level in it
BACKGROUND = (24, 26, 30)
GRID = (60, 64, 72)
TRACE = (110, 220, 120)
BUSY = (70, 140, 80)
TEXT = (230, 230, 230)
DIM = (150, 155, 165)
BYTE = (240, 180, 60)
COMMAND = (120, 180, 255)
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"


def read_vcd(path):
    """Per wire, the ticks of its changes and its levels; the unit in seconds; the end."""
    names, unit, tick = {}, 1e-9, 0
    times = {w: [] for w in WIRES}
    levels = {w: [] for w in WIRES}
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                tick = int(line[1:])
            elif line[0] in "01" and len(line) > 2:
                wire = names.get(line[1:-1])
                if wire:
                    times[wire].append(tick)
                    levels[wire].append(int(line[0]))
            elif line.startswith("$timescale"):
                number, scale = line.split()[1:3]
                unit = int(number) * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[scale]
            elif line.startswith("$var"):
                _, _, _, ident, name = line.split()[:5]
                names[ident] = name
    return times, levels, unit, tick


def decode(path):
    """sigrok-cli's annotations: (start, end, text) per decoder and class."""
    def run(arguments):
        out = subprocess.run(["sigrok-cli", "-i", path, "-I", "vcd", "--protocol-decoder-samplenum"] + arguments,
                             capture_output=True, text=True, check=True).stdout
        found = []
        for line in out.splitlines():
            span, _, text = line.partition(" ")
            start, _, end = span.partition("-")
            found.append((int(start), int(end), text.split(": ", 1)[1]))
        return found
    data = run(["-P", "spi:clk=SCLK:mosi=MOSI:cs=CS", "-A", "spi=mosi-data"])
    # The ST7735 decoder knows the commands the ST7789 shares with it and stops
    # at the first it does not know, after the first commands drawn here.
    st = subprocess.run(["sigrok-cli", "-i", path, "-I", "vcd", "--protocol-decoder-samplenum",
                         "-P", "st7735:cs=CS:clk=SCLK:mosi=MOSI:dc=DC", "-A", "st7735=description"],
                        capture_output=True, text=True).stdout
    names = []
    for line in st.splitlines():
        span, _, text = line.partition(" ")
        start, _, end = span.partition("-")
        names.append((int(start), int(end), text.split(": ", 1)[1].split(":")[0]))
    return data, names


def seconds_text(s):
    if s == 0:
        return "0 s"
    if s >= 0.1:
        return "%.3f s" % s
    if s >= 1e-4:
        return "%.3f ms" % (s * 1e3)
    return "%.2f \u00b5s" % (s * 1e6)


def panel(draw, top, title, wires, start, end, unit, fonts, marks=(), bytes_=(), names=(), relative=False):
    """One view of the wires from tick `start` to `end`; returns its height."""
    font, small, mono = fonts
    span = end - start
    x_of = lambda t: LEFT + (t - start) * (WIDTH - LEFT - RIGHT) / span
    draw.text((LEFT, top), title, fill=TEXT, font=font)
    y = top + 26
    # Time axis: ten steps, below the decoded bytes; a close view counts from its start.
    axis = y + ROW * len(WIRES) + 28
    for i in range(11):
        x = LEFT + i * (WIDTH - LEFT - RIGHT) / 10
        draw.line([(x, y), (x, axis)], fill=GRID)
        if relative and i > 0:
            text = "+" + seconds_text(span * i / 10 * unit)
        elif relative:
            text = "%.6f s" % (start * unit)
        else:
            text = seconds_text((start + span * i / 10) * unit)
        if i == 10:
            if relative:
                continue
            x -= draw.textlength(text, font=small) + 4
        draw.text((x + 2, axis), text, fill=DIM, font=small)
    times, levels = wires
    for row, wire in enumerate(WIRES):
        base = y + row * ROW + ROW - 6
        draw.text((8, base - 16), wire, fill=TEXT, font=font)
        ts, ls = times[wire], levels[wire]
        columns = WIDTH - LEFT - RIGHT
        i = max(bisect.bisect_right(ts, start) - 1, 0)
        level = ls[i] if ts else 0
        previous = None
        for c in range(columns):
            a = start + span * c / columns
            b = start + span * (c + 1) / columns
            j = bisect.bisect_left(ts, b)
            changes = j - bisect.bisect_right(ts, a)
            low, high = base, base - LEVEL
            if changes >= 2:  # more edges than a pixel can show
                draw.line([(LEFT + c, low), (LEFT + c, high)], fill=BUSY)
            else:
                for k in range(bisect.bisect_right(ts, a), j):
                    draw.line([(LEFT + c, low), (LEFT + c, high)], fill=TRACE)
            level = ls[j - 1] if j > 0 else level
            yl = high if level else low
            if previous is not None and changes <= 2:
                draw.line([(LEFT + c - 1, previous), (LEFT + c, yl)], fill=TRACE)
            previous = yl
    # Decoded bytes under MOSI, command names above DC.
    mosi_base = y + WIRES.index("MOSI") * ROW + ROW - 6
    for s, e, text in bytes_:
        if s >= start and e <= end:
            draw.rectangle([x_of(s), mosi_base + 6, x_of(e), mosi_base + 24], outline=BYTE)
            draw.text(((x_of(s) + x_of(e)) / 2 - 8, mosi_base + 8), text, fill=BYTE, font=mono)
    dc_base = y + WIRES.index("DC") * ROW + ROW - 6
    for s, e, text in names:
        if s >= start and s < end:
            draw.text((x_of(s) + 2, dc_base - LEVEL - 14), text, fill=COMMAND, font=small)
    for t, text, row in marks:
        x = x_of(t)
        draw.line([(x, y + row * ROW), (x, y + ROW * len(WIRES))], fill=COMMAND)
        width = draw.textlength(text, font=small)
        draw.text((x + 4 if x + 4 + width < WIDTH - RIGHT else x - 4 - width, y + row * ROW), text, fill=COMMAND, font=small)
    return 26 + ROW * len(WIRES) + 56


def main():
    vcd_path, out_path = sys.argv[1], sys.argv[2]
    times, levels, unit, end = read_vcd(vcd_path)
    data, names = decode(vcd_path)
    fonts = (ImageFont.truetype(FONT, 15), ImageFont.truetype(FONT, 12), ImageFont.truetype(MONO, 12))
    dc_times, dc_levels = times["DC"], levels["DC"]
    dc_at = lambda t: dc_levels[bisect.bisect_right(dc_times, t) - 1]
    first = data[0][0]
    # The frame's memory write is the first; its address window is set by the ten bytes before.
    memory_write = next(i for i, (s, e, text) in enumerate(data) if text == "2C" and dc_at(s) == 0)
    window = data[memory_write - 10][0]
    rows = data[memory_write + 1][0]
    reset_release = next((t for t, l in zip(times["RST"][1:], levels["RST"][1:]) if l == 1), 0)
    image = Image.new("RGB", (WIDTH, 1000), BACKGROUND)
    draw = ImageDraw.Draw(image)
    y = 10
    y += panel(draw, y, "The bring-up, %s from the first call: reset, a pause, the initialisation, one frame"
               % seconds_text(end * unit), (times, levels), 0, end, unit, fonts,
               marks=[(reset_release, "reset released at %s" % seconds_text(reset_release * unit), 0),
                      (first, "first command at %s; the initialisation takes %s, then the frame %s"
                       % (seconds_text(first * unit), seconds_text((window - first) * unit),
                          seconds_text((end - window) * unit)), 1)])
    step = 1e-6 / unit  # a byte at 8 Mbit/s
    y += panel(draw, y, "The first commands: DC low for a command byte, high for its parameters; each byte its own transfer",
               (times, levels), first - step / 4, first + 13.75 * step, unit, fonts, bytes_=data, names=names,
               relative=True)
    # The ST7735 decoder has stopped by the frame: its three commands are named here.
    frame_commands = {"2A": "CASET", "2B": "RASET", "2C": "RAMWR"}
    labels = [(s, e, frame_commands.get(text, text)) for s, e, text in data
              if window <= s < window + 14 * step and dc_at(s) == 0]
    y += panel(draw, y, "The frame starts: address window 240 x 320, memory write, then the rows of 480 bytes, each one transfer",
               (times, levels), window - step / 4, window + 13.75 * step, unit, fonts, bytes_=data, names=labels,
               relative=True)
    image.crop((0, 0, WIDTH, y)).save(out_path, optimize=True)


if __name__ == "__main__":
    main()
