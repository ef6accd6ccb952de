#!/usr/bin/env python3
"""Writes a history database with dictations spread over the last days.

  seed_history.py DB COUNT [DAYS] [SEED]

Texts in several scripts (English, German, Russian, Greek, Chinese, Japanese,
Korean, emoji); a few dictations are from today. The schema is the product's.
"""
import random
import sqlite3
import sys
import time

TEXTS = [
    "Please send the quarterly report to the whole team by Friday afternoon.",
    "Remind me to call the dentist tomorrow morning at nine.",
    "Die Besprechung wurde auf nächsten Dienstag verschoben, Grüße an alle.",
    "Привет, я буду на встрече через десять минут.",
    "Καλημέρα, το έγγραφο είναι έτοιμο για έλεγχο.",
    "我们明天下午三点在会议室开会。",
    "明日の会議は午後三時から始まります。",
    "내일 오후 세 시에 회의가 있습니다.",
    "Great job on the launch 🎉🚀 the numbers look fantastic 👍",
    "Draft an email to Sarah about the new design mockups and ask for feedback on the colour palette.",
    "Shopping list: milk, eggs, bread, coffee and a few apples.",
    "The build passed on every platform, ship it after lunch ☕",
]

SCHEMA = [
    "CREATE TABLE IF NOT EXISTS dictations (id TEXT PRIMARY KEY, text TEXT NOT NULL, timestamp INTEGER NOT NULL, "
    "auto_pasted INTEGER NOT NULL DEFAULT 1, duration_ms INTEGER NOT NULL DEFAULT 0, "
    "word_count INTEGER NOT NULL DEFAULT 0, wpm INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS idx_dictations_timestamp ON dictations(timestamp DESC)",
    "CREATE VIRTUAL TABLE IF NOT EXISTS dictations_fts USING fts5(id UNINDEXED, text, tokenize = 'unicode61')",
    "CREATE TRIGGER IF NOT EXISTS trg_dictations_ai AFTER INSERT ON dictations BEGIN "
    "INSERT INTO dictations_fts(id, text) VALUES (new.id, new.text); END",
    "CREATE TRIGGER IF NOT EXISTS trg_dictations_ad AFTER DELETE ON dictations BEGIN "
    "DELETE FROM dictations_fts WHERE id = old.id; END",
    "CREATE TRIGGER IF NOT EXISTS trg_dictations_au AFTER UPDATE ON dictations BEGIN "
    "DELETE FROM dictations_fts WHERE id = old.id; "
    "INSERT INTO dictations_fts(id, text) VALUES (new.id, new.text); END",
]


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    days = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 7)
    now_ms = int(time.time() * 1000)
    db = sqlite3.connect(path)
    for sql in SCHEMA:
        db.execute(sql)
    rows = []
    for i in range(count):
        # The newest show one text of each script, minutes apart (today's
        # figures, and every script on the first screen); the rest spread out.
        age_ms = (i + 1) * 150_000 if i < len(TEXTS) else rng.randint(len(TEXTS) * 150_000, days * 86400_000)
        text = TEXTS[(len(TEXTS) - 5 + i) % len(TEXTS)]
        words = len(text.split())
        duration = rng.randint(2000, 20000)
        wpm = round(words * 60000 / duration)
        rows.append((f"seed{i:06d}", text, now_ms - age_ms, 1, duration, words, wpm))
    db.executemany("INSERT OR REPLACE INTO dictations VALUES (?, ?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()


if __name__ == "__main__":
    main()
