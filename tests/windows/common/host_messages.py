#!/usr/bin/env python3
"""Prints the host's window names, message numbers and HudState values, read
from common/host_messages.h, as shell assignments for the Windows suites:
WM_HUD_STATE=1225 ... MAIN_CLASS=... HUD_CLASS=... HUD_hidden=0 ..."""
import re
import sys

text = open(sys.argv[1], encoding="utf-8").read()
values = {}


def term(word):
    # A number (decimal or hex) or a name defined above.
    return values[word] if word in values else int(word, 0)


# Each value is a sum of numbers and names defined before it.
for name, expr in re.findall(r"constexpr unsigned (\w+) = ([^;]+);", text):
    values[name] = sum(term(word.strip()) for word in expr.split("+"))
out = [f"{name}={value}" for name, value in values.items() if name.startswith("WM_")]
names = {"kMainWindowClass": "MAIN_CLASS", "kMainWindowTitle": "MAIN_TITLE", "kHudWindowClass": "HUD_CLASS",
         "kHudWindowTitle": "HUD_TITLE"}
for name, value in re.findall(r'constexpr const wchar_t\* (\w+) = L"([^"]*)";', text):
    if name in names:
        out.append(f"{names[name]}={value}")
hud = re.search(r"enum class HudState[^{]*\{([^}]*)\}", text)
for name, value in re.findall(r"(\w+)\s*=\s*(\d+)", hud.group(1) if hud else ""):
    out.append(f"HUD_{name}={value}")
missing = {"WM_HUD_STATE", "WM_KEEP_IN_TRAY", "WM_TRAY_CALLBACK"} - set(values)
if missing or "kMainWindowClass" not in text:
    sys.exit(f"host_messages.py: {sys.argv[1]} lacks {sorted(missing) or 'the window names'}")
print("\n".join(out))
