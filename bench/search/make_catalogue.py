#!/usr/bin/env python3
"""Generates a Korvel data folder of notes three levels deep (by default
10,000 notes of about 12 KB of RTF each) and the same notebook as a
CherryTree .ctd file.

Usage: make_catalogue.py DATA_DIR NOTEBOOK.ctd [NOTES] [--rtf-size BYTES]
                         [--remind-every K]

  NOTES             how many notes (default 10000)
  --rtf-size BYTES  about how much RTF each note holds (default 12288)
  --remind-every K  every K-th note gets a reminder (remind.kvl); 0, the
                    default, gives none
  NOTEBOOK.ctd may be "-" to skip the CherryTree file.

The large notebook of the scaling benchmarks:
  make_catalogue.py DATA notebook.ctd 100000 --rtf-size 2048 --remind-every 10

One note holds the word "zanzibarite", which no other note (nor caption,
nor reminder) holds: the word the search benchmark looks for.

Notes are put together from a pool of ready-made paragraphs, so 100,000 of
them take about a minute."""
import argparse
import hashlib
import os
import random
from xml.sax.saxutils import escape

RARE_WORD = "zanzibarite"
POOL_SIZE = 4000

RUSSIAN = ("заметка проект встреча документ отчёт задача список покупки работа дом семья отпуск "
           "календарь напоминание пароль телефон адрес письмо договор счёт оплата кредит банк "
           "погода дорога машина ремонт квартира кухня книга фильм музыка концерт театр музей "
           "программа версия ошибка исправление сборка тест релиз сервер база данные таблица").split()
ENGLISH = ("note project meeting report task list shopping work home family holiday calendar "
           "reminder phone address letter contract invoice payment bank weather road car repair "
           "kitchen book film music concert theatre museum program version error build test "
           "release server database table").split()

RTF_HEAD = ("{\\rtf1\\ansi\\ansicpg1251\\deff0\\nouicompat\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 DejaVu Sans Mono;}}\r\n"
            "{\\colortbl ;\\red197\\green200\\blue198;}\r\n"
            "\\viewkind4\\uc1\\pard\\cf1\\f0\\fs16\\lang1049 ").encode("ascii")
RTF_TAIL = b"}\r\n"
CTD_BREAK = "<rich_text>\n</rich_text>"


def rtf_escape(text):
    out = []
    for ch in text:
        code = ord(ch)
        if code < 128:
            out.append("\\" + ch if ch in "\\{}" else ch)
        else:
            out.append("".join("\\'%02x" % b for b in ch.encode("cp1251")))
    return "".join(out)


def random_runs(rng):
    runs = []
    for _ in range(rng.randint(1, 3)):
        words = [rng.choice(RUSSIAN) if rng.random() < 0.7 else rng.choice(ENGLISH)
                 for _ in range(rng.randint(4, 10))]
        runs.append((rng.random() < 0.2, " ".join(words)))
    return runs


def paragraph_rtf(runs):
    body = "".join(("\\b " if bold else "") + rtf_escape(text) + (" \\b0 " if bold else " ")
                   for bold, text in runs)
    return (body + "\\par\r\n").encode("ascii")


def paragraph_ctd(runs):
    return "".join("<rich_text%s>%s </rich_text>" % (' weight="heavy"' if bold else "", escape(text))
                   for bold, text in runs) + CTD_BREAK


def make_pool(rng):
    """Ready-made paragraphs: (RTF bytes, CherryTree text)."""
    pool = []
    for _ in range(POOL_SIZE):
        runs = random_runs(rng)
        pool.append((paragraph_rtf(runs), paragraph_ctd(runs)))
    return pool


def note_text(rng, pool, rtf_size, rare):
    """The note's RTF bytes and its CherryTree text."""
    picked, size = [], len(RTF_HEAD) + len(RTF_TAIL)
    while size < rtf_size or not picked:
        rtf, ctd = pool[rng.randrange(POOL_SIZE)]
        picked.append((rtf, ctd))
        size += len(rtf)
    if rare:
        middle = len(picked) // 2
        runs = random_runs(rng)
        runs.append((False, RARE_WORD))
        picked[middle] = (paragraph_rtf(runs), paragraph_ctd(runs))
    return (RTF_HEAD + b"".join(r for r, _ in picked) + RTF_TAIL,
            "".join(c for _, c in picked))


def reminder_bytes(number):
    """A valid remind.kvl: a day well ahead, an hour, a minute, every fifth
    one monthly, a title."""
    year = 2031 + number % 3
    month = 1 + number % 12
    day = 1 + number % 28
    lines = ["remind", "%02d.%02d.%04d" % (day, month, year), str(8 + number % 12), str(number % 60),
             "1" if number % 5 == 0 else "0", "Напоминание %d" % (number + 1)]
    return "".join(line + "\r\n" for line in lines).encode("cp1251")


def main():
    parser = argparse.ArgumentParser(description="Generates a Korvel data folder and the same CherryTree notebook.")
    parser.add_argument("data")
    parser.add_argument("ctd", help='the .ctd to write, or "-" for none')
    parser.add_argument("notes", nargs="?", type=int, default=10000)
    parser.add_argument("--rtf-size", type=int, default=12 * 1024)
    parser.add_argument("--remind-every", type=int, default=0)
    args = parser.parse_args()

    rng = random.Random(15)
    pool = make_pool(rng)
    tops, subs = 20, 10
    total = max(args.notes, tops + tops * subs)
    leaves = total - tops - tops * subs
    per_sub = [leaves // (tops * subs) + (1 if i < leaves % (tops * subs) else 0) for i in range(tops * subs)]

    nodes = []  # (depth, caption)
    for t in range(tops):
        nodes.append((0, "Категория %d" % (t + 1)))
        for s in range(subs):
            nodes.append((1, "Раздел %d.%d" % (t + 1, s + 1)))
            for n in range(per_sub[t * subs + s]):
                nodes.append((2, "Заметка %d.%d.%d" % (t + 1, s + 1, n + 1)))
    rare_index = len(nodes) * 7 // 9

    base = os.path.join(args.data, "base")
    os.makedirs(base, exist_ok=True)
    write_ctd = args.ctd != "-"
    ids = []
    reminders = 0
    ctd = ['<?xml version="1.0" encoding="UTF-8"?>\n<cherrytree>\n<bookmarks list=""/>\n']
    depth_open = 0
    for index, (depth, caption) in enumerate(nodes):
        note_id = hashlib.md5(b"korvel-bench-%d" % index).hexdigest()
        ids.append(note_id)
        rtf, ctd_text = note_text(rng, pool, args.rtf_size, index == rare_index)
        folder = os.path.join(base, note_id)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "start.kvl"), "wb") as f:
            f.write(rtf)
        with open(os.path.join(folder, "setup.kvl"), "wb") as f:
            f.write(("unlock\r\n%s\r\n8\r\n13027525\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n" % note_id).encode())
        if args.remind_every > 0 and index % args.remind_every == args.remind_every - 1:
            with open(os.path.join(folder, "remind.kvl"), "wb") as f:
                f.write(reminder_bytes(reminders))
            reminders += 1
        if write_ctd:
            while depth_open > depth:
                ctd.append("</node>\n")
                depth_open -= 1
            ctd.append('<node name="%s" unique_id="%d" prog_lang="custom-colors" tags="" readonly="0" nosearch_me="0" '
                       'nosearch_ch="0" custom_icon_id="0" is_bold="0" foreground="" ts_creation="0" ts_lastsave="0">'
                       % (escape(caption), index + 1))
            ctd.append(ctd_text)
            depth_open += 1
    if write_ctd:
        ctd.append("</node>\n" * depth_open)
        ctd.append("</cherrytree>\n")
        with open(args.ctd, "w", encoding="utf-8") as f:
            f.write("".join(ctd))
    with open(os.path.join(args.data, "test.tre"), "wb") as f:
        f.write("".join("\t" * d + c + "\r\n" for d, c in nodes).encode("cp1251"))
    with open(os.path.join(args.data, "test.ids"), "wb") as f:
        f.write("".join(i + "\r\n" for i in ids).encode("ascii"))
    with open(os.path.join(args.data, "test.ims"), "wb") as f:
        f.write(b"0\r\n" * len(nodes))
    print("%d notes, %d reminders; \"%s\" is in %s" % (len(nodes), reminders, RARE_WORD, ids[rare_index]))


if __name__ == "__main__":
    main()
