#!/usr/bin/env python3
"""Generates a Korvel data folder for the at-rest benchmark: NOTES notes of
about 2 KB of RTF each, three levels deep, a reminder on every tenth (dates
spread from a week ago to a month ahead, none due within the next hour so a
measured run never announces one).

Usage: make_notes.py DATA_DIR [NOTES]"""
import datetime
import hashlib
import os
import random
import sys

RTF_SIZE = 2 * 1024
WORDS = ("note project meeting report task list shopping work home family holiday calendar "
         "reminder phone address letter contract invoice payment bank weather road car repair "
         "kitchen book film music concert theatre museum program version error build test").split()


def note_rtf(rng):
    body, size = [], 0
    while size < RTF_SIZE:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 14)))
        body.append(("\\b " + line + " \\b0 " if rng.random() < 0.2 else line + " ") + "\\par\r\n")
        size += len(body[-1])
    return ("{\\rtf1\\ansi\\ansicpg1251\\deff0\\nouicompat\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 DejaVu Sans Mono;}}\r\n"
            "\\viewkind4\\uc1\\pard\\f0\\fs16\\lang1049 " + "".join(body) + "}\r\n").encode("ascii")


def reminder(rng, index, now):
    # Never due in the coming hour: a run measured at rest announces nothing.
    when = now + datetime.timedelta(days=rng.randint(-7, 30), hours=rng.randint(2, 20))
    return ("remind\r\n%s\r\n%d\r\n%d\r\n0\r\nReminder %d\r\n"
            % (when.strftime("%d.%m.%Y"), when.hour + 1, when.minute, index)).encode("ascii")


def main():
    data = sys.argv[1]
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rng = random.Random(28)
    now = datetime.datetime.now()
    tops, subs = 20, 10
    leaves = total - tops - tops * subs
    per_sub = [leaves // (tops * subs) + (1 if i < leaves % (tops * subs) else 0) for i in range(tops * subs)]
    nodes = []
    for t in range(tops):
        nodes.append((0, "Category %d" % (t + 1)))
        for s in range(subs):
            nodes.append((1, "Section %d.%d" % (t + 1, s + 1)))
            for n in range(per_sub[t * subs + s]):
                nodes.append((2, "Note %d.%d.%d" % (t + 1, s + 1, n + 1)))

    os.makedirs(os.path.join(data, "base"), exist_ok=True)
    ids, reminders = [], 0
    for index, _ in enumerate(nodes):
        note_id = hashlib.md5(b"korvel-rest-%d" % index).hexdigest()
        ids.append(note_id)
        folder = os.path.join(data, "base", note_id)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "start.kvl"), "wb") as f:
            f.write(note_rtf(rng))
        with open(os.path.join(folder, "setup.kvl"), "wb") as f:
            f.write(("unlock\r\n%s\r\n8\r\n13027525\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n" % note_id).encode())
        if index % 10 == 0:
            with open(os.path.join(folder, "remind.kvl"), "wb") as f:
                f.write(reminder(rng, index, now))
            reminders += 1
    with open(os.path.join(data, "test.tre"), "wb") as f:
        f.write("".join("\t" * d + c + "\r\n" for d, c in nodes).encode("cp1251"))
    with open(os.path.join(data, "test.ids"), "wb") as f:
        f.write("".join(i + "\r\n" for i in ids).encode("ascii"))
    with open(os.path.join(data, "test.ims"), "wb") as f:
        f.write(b"0\r\n" * len(nodes))
    print("%d notes, %d reminders in %s" % (len(nodes), reminders, data))


if __name__ == "__main__":
    main()
