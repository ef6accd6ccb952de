#!/usr/bin/env python3
"""The layout check over a UI probe file (see app/components/ui_probe.h).

"layout.<card> x y w h" is a card, "layout.<card>.<item> x y w h" one thing
drawn in it. Fails (exit 1, one line per fault) when an item leaves its card,
two items of one card overlap, or two cards overlap. A pixel of slack allows
for rounding. Prints "<n> cards, <m> items" when all is well.

    check_layout.py PROBE_FILE
"""
import sys

SLACK = 1


def rects(path):
    cards, items = {}, {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.split()
            if len(parts) != 5 or not parts[0].startswith("layout."):
                continue
            name = parts[0][len("layout."):]
            try:
                x, y, w, h = map(int, parts[1:])
            except ValueError:
                continue
            r = (x, y, x + w, y + h)
            if "." in name:
                card, item = name.split(".", 1)
                items.setdefault(card, {})[item] = r
            else:
                cards[name] = r
    return cards, items


def inside(r, card):
    return (r[0] >= card[0] - SLACK and r[1] >= card[1] - SLACK and
            r[2] <= card[2] + SLACK and r[3] <= card[3] + SLACK)


def overlap(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]) > SLACK and min(a[3], b[3]) - max(a[1], b[1]) > SLACK


def faults(cards, items):
    out = []
    for card, held in sorted(items.items()):
        if card not in cards:
            out.append(f"{card}: items without their card")
            continue
        for item, r in sorted(held.items()):
            if not inside(r, cards[card]):
                out.append(f"{card}.{item} {r} leaves its card {cards[card]}")
        names = sorted(held)
        for i, a in enumerate(names):
            for b in names[i + 1:]:
                if overlap(held[a], held[b]):
                    out.append(f"{card}.{a} {held[a]} overlaps {card}.{b} {held[b]}")
    names = sorted(cards)
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            if overlap(cards[a], cards[b]):
                out.append(f"card {a} {cards[a]} overlaps card {b} {cards[b]}")
    return out


def main():
    cards, items = rects(sys.argv[1])
    problems = faults(cards, items)
    for p in problems:
        print(p)
    if not problems:
        print(f"{len(cards)} cards, {sum(len(v) for v in items.values())} items")
    return 1 if problems or not cards else 0


if __name__ == "__main__":
    sys.exit(main())
