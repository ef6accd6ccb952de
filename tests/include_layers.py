#!/usr/bin/env python3
"""Fails when an include runs back up the layers.

Each folder may include its own files and those of the folders listed below
it; the engine and the host reach only common/ and themselves."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Module folders, bottom first; a folder may include the ones before it.
MODULE = ["core", "platform", "constants", "models", "browser", "services", "theme", "components", "views", "main"]
# Folders at the same height may include each other.
SAME = {"constants": {"models"}, "models": {"constants"}}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
COMMON = set(os.listdir(os.path.join(ROOT, "common")))
# The engine's public C interface, which the module is built against.
ENGINE_API = set(os.listdir(os.path.join(ROOT, "engine", "include")))
# The history store's one public header; the rest of its folder is its own.
HISTORY = "services/history/"
HISTORY_PUBLIC = HISTORY + "history_database_service.h"
# The test probe's file writer: the app root writes it; drawing code declares
# probes through components/access_widgets.h.
PROBE_WRITER = "components/ui_probe.h"
PROBE_WRITER_USERS = ("app/main/", "app/components/ui_probe")
THIRD_PARTY = re.compile(r"^(imgui|imgui_internal|imconfig|WebView2|sqlite3)\.h$")


def sources(folder):
    for base, _, files in os.walk(os.path.join(ROOT, folder)):
        for name in files:
            if name.endswith((".h", ".cpp")):
                yield os.path.join(base, name)


def main():
    faults = []
    for i, layer in enumerate(MODULE):
        allowed = set(MODULE[: i + 1]) | SAME.get(layer, set())
        for path in sources(os.path.join("app", layer)):
            for target in INCLUDE.findall(open(path, encoding="utf-8").read()):
                top = target.split("/")[0]
                if "/" not in target:
                    if target in COMMON or target in ENGINE_API or THIRD_PARTY.match(target):
                        continue
                    if os.path.exists(os.path.join(os.path.dirname(path), target)):
                        continue
                    faults.append(f"{os.path.relpath(path, ROOT)}: {target} (not beside it, in common/ or the engine's interface)")
                elif top in MODULE and top not in allowed:
                    faults.append(f"{os.path.relpath(path, ROOT)}: {target} (app/{top} is above app/{layer})")
                elif target.startswith(HISTORY) and target != HISTORY_PUBLIC and \
                        not os.path.relpath(path, ROOT).startswith("app/" + HISTORY):
                    faults.append(f"{os.path.relpath(path, ROOT)}: {target} (inside the history store; use {HISTORY_PUBLIC})")
                elif target == PROBE_WRITER and not os.path.relpath(path, ROOT).startswith(PROBE_WRITER_USERS):
                    faults.append(f"{os.path.relpath(path, ROOT)}: {target} (drawing code declares probes through components/access_widgets.h)")
    for folder in ("engine", "host", "common"):
        for path in sources(folder):
            for target in INCLUDE.findall(open(path, encoding="utf-8").read()):
                if target.split("/")[0] in MODULE:
                    faults.append(f"{os.path.relpath(path, ROOT)}: {target} ({folder}/ includes nothing of app/)")
    for fault in faults:
        print("wrong-way include:", fault)
    print(f"include layers: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
