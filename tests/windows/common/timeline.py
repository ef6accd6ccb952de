#!/usr/bin/env python3
"""Reads the watch log of host_probe.exe ("<epoch ms> bar <state>" and
"<epoch ms> text [<text>]" lines) from line FROM on, for one dictation.

usage: timeline.py LOG FROM FIRST_KEY_MS END_KEY_MS

Prints shell assignments:
  states=listening,transcribing,pasted,hidden   the bar's states in order (a colour
                                               that is none of them: "#RRGGBB")
  named       the same without those colours (a bar shown before it is painted)
  listen_ms   from the first key to "Listening..." on screen
  text_ms     from the key that ended the dictation to notepad's text changing
  pasted_ms   from that key to "Pasted to Cursor!" on screen
  transcribing_ms  from that key to "Transcribing..." (negative: the dictation ended before it)
  hide_ms     from "Pasted to Cursor!" (or the last state shown) to the bar hidden
  text        notepad's text at the end (quoted for the shell)
Times that did not happen are -1."""
import shlex
import sys

log, start, first_key, end_key = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
states, at = [], {}
text, text_at = None, -1
with open(log, encoding="utf-8", errors="replace") as f:
    lines = f.read().splitlines()
# Notepad's text as it stood when the dictation began.
for line in lines[:start]:
    parts = line.rstrip("\r").split(" ", 2)
    if len(parts) == 3 and parts[1] == "text" and parts[2] != "-":
        text = parts[2][1:-1] if parts[2].startswith("[") else parts[2]
for line in lines[start:]:
    parts = line.rstrip("\r").split(" ", 2)
    if len(parts) < 3 or not parts[0].isdigit():
        continue
    t, kind, value = int(parts[0]), parts[1], parts[2]
    if kind == "bar":
        if not states or states[-1] != value:
            states.append(value)
            at.setdefault(value, t)
            at["last-" + value] = t
    elif kind == "text" and value != "-":
        if text_at < 0 and t >= end_key:
            text_at = t
        text = value[1:-1] if value.startswith("[") else value


def since(t, origin):
    return t - origin if t >= 0 and origin >= 0 else -1


if states and states[0] == "hidden":
    states = states[1:]
shown = [s for s in states if s != "hidden" and not s.startswith("#")]
last_shown = at.get("last-" + shown[-1], -1) if shown else -1
hidden_at = at.get("last-hidden", -1)
print("states=" + ",".join(states))
print("named=" + ",".join(s for s in states if not s.startswith("#")))
print("listen_ms=%d" % since(at.get("listening", -1), first_key))
print("text_ms=%d" % since(text_at, end_key))
print("pasted_ms=%d" % since(at.get("pasted", -1), end_key))
t = at.get("transcribing", -1)
print("transcribing_ms=%d" % (t - end_key if t >= 0 else -999999))
print("hide_ms=%d" % (hidden_at - last_shown if hidden_at > last_shown >= 0 else -1))
print("text=" + shlex.quote(text if text is not None else ""))
