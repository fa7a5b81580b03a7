#!/usr/bin/env python3
"""A luma.core program, unchanged but for the line that makes its device: an
analogue clock with the time beneath it, drawn with luma's canvas (Pillow's
ImageDraw) every second. kavrendol.LumaDevice puts each frame on the panel
through the library's fast path, sending only the pixels that changed.

    python3 examples/python/luma_clock.py [--emulator]

--emulator draws on luma.emulator's pygame window instead, to compare.
"""

import argparse
import datetime
import math
import time

from luma.core.render import canvas


def hand(centre, length, angle):
    x, y = centre
    return (x, y, x + length * math.sin(angle), y - length * math.cos(angle))


def draw_clock(device, now):
    # luma's usual clock: a dial, three hands and the time as text.
    radius = min(device.width, device.height) // 2 - 30
    centre = (device.width // 2, device.height // 2 - 15)
    left, top = centre[0] - radius, centre[1] - radius
    seconds = now.second / 60 * 2 * math.pi
    minutes = (now.minute + now.second / 60) / 60 * 2 * math.pi
    hours = ((now.hour % 12) + now.minute / 60) / 12 * 2 * math.pi
    with canvas(device) as draw:
        draw.ellipse((left, top, left + 2 * radius, top + 2 * radius), outline="white", fill="navy")
        for tick in range(12):
            angle = tick / 12 * 2 * math.pi
            x0, y0, x1, y1 = hand(centre, radius, angle)
            draw.line((x0 + (x1 - x0) * 0.85, y0 + (y1 - y0) * 0.85, x1, y1), fill="white", width=3)
        draw.line(hand(centre, radius * 0.5, hours), fill="white", width=5)
        draw.line(hand(centre, radius * 0.75, minutes), fill="white", width=3)
        draw.line(hand(centre, radius * 0.9, seconds), fill="red", width=1)
        draw.text((centre[0] - 24, device.height - 25), now.strftime("%H:%M:%S"), fill="yellow")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--emulator", action="store_true", help="luma.emulator's window instead of the panel")
    args = parser.parse_args()
    if args.emulator:
        from luma.emulator.device import pygame

        device = pygame(width=240, height=320, rotate=3)
        pause = time.sleep
    else:
        import kavrendol

        device = kavrendol.LumaDevice(rotate=3)
        pause = kavrendol.sleep
    while True:
        draw_clock(device, datetime.datetime.now())
        pause(1)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
