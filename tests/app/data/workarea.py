#!/usr/bin/python3
"""Sets the work area of an X display, as a desktop's panel would.

    workarea.py DISPLAY X Y WIDTH HEIGHT

Writes _NET_WORKAREA on the root window of DISPLAY (CARDINAL[4], the
property window managers keep for the screen area that panels leave free)
through the X library, which every X client of the program loads anyway.
Exit 0 once the server has the property; 1 with a message otherwise.
"""
import ctypes
import ctypes.util
import sys


def main(argv):
    if len(argv) != 6:
        print(__doc__.strip(), file=sys.stderr)
        return 1
    display_name = argv[1].encode()
    area = [int(value) for value in argv[2:6]]
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    x11 = ctypes.CDLL(name)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(display_name)
    if not display:
        print("cannot open display %s" % argv[1], file=sys.stderr)
        return 1
    root = x11.XDefaultRootWindow(display)
    workarea = x11.XInternAtom(display, b"_NET_WORKAREA", 0)
    cardinal = 6  # XA_CARDINAL
    replace = 0  # PropModeReplace
    # Format 32 travels as C longs on the client side.
    values = (ctypes.c_long * 4)(*area)
    x11.XChangeProperty(display, root, workarea, cardinal, 32, replace, values, 4)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
