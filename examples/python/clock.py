#!/usr/bin/env python3
"""A clock on the 2-inch panel, as examples/clock/clock.cpp draws it: the time
and the date in the 17 x 24 font and a greeting in the 24 x 24 GB2312 font,
redrawn every second; display_changed() then sends the panel only the pixels
that changed.

    python3 examples/python/clock.py [--speed BIT_PER_S]

On a PC it runs on the virtual panel: KVSIM_PNG=clock.png KVSIM_PNG_ROTATE=90
writes each frame upright, KVSIM_WINDOW=1 shows it in a window. Ctrl-C stops it.
"""

import argparse
import time

import kavrendol


def draw(panel, now):
    panel.clear(kavrendol.WHITE)
    panel.text_cn(136, 40, "您好", colour=kavrendol.RED)
    panel.rectangle(60, 90, 260, 190, colour=kavrendol.BLUE, size=2)
    panel.text(92, 105, time.strftime("%H:%M:%S", now), colour=kavrendol.BLACK)
    panel.text(75, 145, time.strftime("%Y-%m-%d", now), colour=kavrendol.GREEN)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--speed", type=int, default=8_000_000, help="SPI clock in bit/s (default 8000000)")
    args = parser.parse_args()
    # Landscape (rotation 3: 320 across, 240 down), as the C++ clock.
    with kavrendol.Panel(rotate=3, speed_hz=args.speed) as panel:
        while True:
            draw(panel, time.localtime())
            panel.display_changed()
            kavrendol.sleep(1)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
