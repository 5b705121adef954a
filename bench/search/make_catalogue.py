#!/usr/bin/env python3
"""Generates a Korvel data folder of 10,000 notes (about 12 KB of RTF each,
three levels deep) and the same notebook as a CherryTree .ctd file.

Usage: make_catalogue.py DATA_DIR NOTEBOOK.ctd [NOTES]

One note holds the word "zanzibarite", which no other note holds: the word
the search benchmark looks for."""
import hashlib
import os
import random
import sys
from xml.sax.saxutils import escape

RARE_WORD = "zanzibarite"
RTF_SIZE = 12 * 1024

RUSSIAN = ("заметка проект встреча документ отчёт задача список покупки работа дом семья отпуск "
           "календарь напоминание пароль телефон адрес письмо договор счёт оплата кредит банк "
           "погода дорога машина ремонт квартира кухня книга фильм музыка концерт театр музей "
           "программа версия ошибка исправление сборка тест релиз сервер база данные таблица").split()
ENGLISH = ("note project meeting report task list shopping work home family holiday calendar "
           "reminder phone address letter contract invoice payment bank weather road car repair "
           "kitchen book film music concert theatre museum program version error build test "
           "release server database table").split()


def rtf_escape(text):
    out = []
    for ch in text:
        code = ord(ch)
        if code < 128:
            out.append("\\" + ch if ch in "\\{}" else ch)
        else:
            out.append("".join("\\'%02x" % b for b in ch.encode("cp1251")))
    return "".join(out)


def note_paragraphs(rng, rare):
    """Paragraphs of (bold, text) runs until the RTF reaches RTF_SIZE."""
    paragraphs, size = [], 0
    while size < RTF_SIZE:
        runs = []
        for _ in range(rng.randint(1, 3)):
            words = [rng.choice(RUSSIAN) if rng.random() < 0.7 else rng.choice(ENGLISH)
                     for _ in range(rng.randint(4, 10))]
            runs.append((rng.random() < 0.2, " ".join(words)))
        paragraphs.append(runs)
        size += sum(len(rtf_escape(t)) + 8 for _, t in runs) + 6
    if rare:
        paragraphs[len(paragraphs) // 2].append((False, " " + RARE_WORD))
    return paragraphs


def note_rtf(paragraphs):
    body = []
    for runs in paragraphs:
        for bold, text in runs:
            body.append(("\\b " if bold else "") + rtf_escape(text) + (" \\b0 " if bold else " "))
        body.append("\\par\r\n")
    return ("{\\rtf1\\ansi\\ansicpg1251\\deff0\\nouicompat\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 DejaVu Sans Mono;}}\r\n"
            "{\\colortbl ;\\red197\\green200\\blue198;}\r\n"
            "\\viewkind4\\uc1\\pard\\cf1\\f0\\fs16\\lang1049 " + "".join(body) + "}\r\n").encode("ascii")


def note_ctd(paragraphs):
    parts = []
    for runs in paragraphs:
        for bold, text in runs:
            attr = ' weight="heavy"' if bold else ""
            parts.append("<rich_text%s>%s </rich_text>" % (attr, escape(text)))
        parts.append("<rich_text>\n</rich_text>")
    return "".join(parts)


def main():
    data, ctd_path = sys.argv[1], sys.argv[2]
    total = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    rng = random.Random(15)
    tops, subs = 20, 10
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

    os.makedirs(os.path.join(data, "base"), exist_ok=True)
    ids = []
    ctd = ['<?xml version="1.0" encoding="UTF-8"?>\n<cherrytree>\n<bookmarks list=""/>\n']
    depth_open = []
    for index, (depth, caption) in enumerate(nodes):
        note_id = hashlib.md5(b"korvel-bench-%d" % index).hexdigest()
        ids.append(note_id)
        paragraphs = note_paragraphs(rng, index == rare_index)
        folder = os.path.join(data, "base", note_id)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "start.kvl"), "wb") as f:
            f.write(note_rtf(paragraphs))
        with open(os.path.join(folder, "setup.kvl"), "wb") as f:
            f.write(("unlock\r\n%s\r\n8\r\n13027525\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n" % note_id).encode())
        while len(depth_open) > depth:
            ctd.append("</node>\n")
            depth_open.pop()
        ctd.append('<node name="%s" unique_id="%d" prog_lang="custom-colors" tags="" readonly="0" nosearch_me="0" '
                   'nosearch_ch="0" custom_icon_id="0" is_bold="0" foreground="" ts_creation="0" ts_lastsave="0">'
                   % (escape(caption), index + 1))
        ctd.append(note_ctd(paragraphs))
        depth_open.append(index)
    while depth_open:
        ctd.append("</node>\n")
        depth_open.pop()
    ctd.append("</cherrytree>\n")
    with open(ctd_path, "w", encoding="utf-8") as f:
        f.write("".join(ctd))
    with open(os.path.join(data, "test.tre"), "wb") as f:
        f.write("".join("\t" * d + c + "\r\n" for d, c in nodes).encode("cp1251"))
    with open(os.path.join(data, "test.ids"), "wb") as f:
        f.write("".join(i + "\r\n" for i in ids).encode("ascii"))
    with open(os.path.join(data, "test.ims"), "wb") as f:
        f.write(b"0\r\n" * len(nodes))
    print("%d notes; \"%s\" is in %s" % (len(nodes), RARE_WORD, ids[rare_index]))


if __name__ == "__main__":
    main()
