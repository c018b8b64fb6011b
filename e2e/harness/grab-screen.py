#!/usr/bin/python3
# Grabs the X screen of $DISPLAY every INTERVAL ms into OUT, whole,
# until SIGTERM: one record per frame, a little-endian header (time in ms as
# a double; width, height, row stride, channels and byte count as uint32)
# and the raw RGB rows. Used by the end-to-end tests to see what the real window drew, frame
# by frame, rather than what the page's DOM holds.
import signal
import struct
import sys
import time

import gi

gi.require_version('Gdk', '3.0')
from gi.repository import Gdk  # noqa: E402

out, interval = sys.argv[1], float(sys.argv[2]) / 1000.0
running = True


def stop(*_args):
    global running
    running = False


signal.signal(signal.SIGTERM, stop)
Gdk.init([])
root = Gdk.get_default_root_window()
width, height = root.get_width(), root.get_height()
with open(out, 'wb') as f:
    print('ready', flush=True)
    while running:
        began = time.monotonic()
        shot = Gdk.pixbuf_get_from_window(root, 0, 0, width, height)
        if shot is not None:
            pixels = shot.get_pixels()
            head = struct.pack('<dIIIII', time.time() * 1000.0, shot.get_width(), shot.get_height(), shot.get_rowstride(), shot.get_n_channels(), len(pixels))
            f.write(head + pixels)
            f.flush()
        left = interval - (time.monotonic() - began)
        if left > 0:
            time.sleep(left)
