#!/usr/bin/env python3
"""Sets or reads the X server's Caps Lock lock state on $DISPLAY without a
key event (XKB), through libX11.

usage: x_caps_lock.py [on|off]     prints the state after the change

A Windows keyboard's light follows the synthetic keys a program sends; the
X server's lock state does not follow Wine's, and Wine takes the X state
back at the next real key event (as a synthetic Caps Lock press and release
that a key poll may see). The tests put the X state where Windows has it
after each Caps Lock gesture, as the hardware would be."""
import ctypes
import sys

XKB_USE_CORE_KBD = 0x0100
LOCK_MASK = 1 << 1


class XkbStateRec(ctypes.Structure):
    _fields_ = [("group", ctypes.c_ubyte), ("locked_group", ctypes.c_ubyte), ("base_group", ctypes.c_ushort),
                ("latched_group", ctypes.c_ushort), ("mods", ctypes.c_ubyte), ("base_mods", ctypes.c_ubyte),
                ("latched_mods", ctypes.c_ubyte), ("locked_mods", ctypes.c_ubyte), ("compat_state", ctypes.c_ubyte),
                ("grab_mods", ctypes.c_ubyte), ("compat_grab_mods", ctypes.c_ubyte), ("lookup_mods", ctypes.c_ubyte),
                ("compat_lookup_mods", ctypes.c_ubyte), ("ptr_buttons", ctypes.c_ushort)]


x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XkbLockModifiers.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
x11.XkbGetState.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(XkbStateRec)]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("x_caps_lock: no display")
if len(sys.argv) > 1:
    x11.XkbLockModifiers(display, XKB_USE_CORE_KBD, LOCK_MASK, LOCK_MASK if sys.argv[1] == "on" else 0)
    x11.XSync(display, 0)
state = XkbStateRec()
x11.XkbGetState(display, XKB_USE_CORE_KBD, ctypes.byref(state))
print("on" if state.locked_mods & LOCK_MASK else "off")
x11.XCloseDisplay(display)
