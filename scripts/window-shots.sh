#!/bin/sh
# The screenshots docs/trash.png, docs/history.png and docs/backups.png: the
# window program (korvel_window_shots, its own run) under a virtual display
# with openbox, on a small catalogue with deleted notes, a note's history
# and a backup; each window opened from its menu item.
#   scripts/window-shots.sh BUILD_DIR [OUTDIR]
# Needs xvfb-run and openbox (scripts/install-deps.sh).
set -eu
BUILD=$(cd "$1" && pwd)
OUT=$(realpath -m "${2:-$(dirname "$0")/../docs}")
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cp "$BUILD/tests/app/korvel_window_shots" "$T/"
[ -d "$BUILD/bin/fonts" ] && cp -r "$BUILD/bin/fonts" "$T/"
python3 - "$T" <<'PY'
import os, shutil, sys
t = sys.argv[1]
def rtf(s):
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 DejaVu Sans;}}\\pard\\f0\\fs20 " + "".join(c if ord(c) < 128 else "".join("\\'%02x" % b for b in c.encode("cp1251")) for c in s).replace("\n", "\\par ") + "\\par}"
def note(folder, nid, text):
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, "start.kvl"), "w").write(rtf(text))
    open(os.path.join(folder, "setup.kvl"), "w").write("unlock\r\n%s\r\n10\r\n0\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n" % nid)
nodes = [(0, "Работа", "Планы на квартал."), (1, "Проекты", "Список проектов."),
         (2, "Korvel", "План релиза 1.18: корзина, история заметок, резервные копии.\nРелиз в марте, после тестов на двух машинах."),
         (1, "Встречи", "Встреча в среду."), (0, "Дом", "Дом и семья."), (0, "Книги", "Три книги до конца года.")]
ids = ["%032x" % (0xabc000 + i) for i in range(len(nodes))]
for i, (d, c, text) in enumerate(nodes):
    note(os.path.join(t, "base", ids[i]), ids[i], text)
def catalogue(folder, items):
    open(os.path.join(folder, "test.tre"), "wb").write("".join("\t" * d + c + "\r\n" for d, c, _ in items).encode("cp1251"))
    open(os.path.join(folder, "test.ids"), "w").write("".join(ids[i] + "\r\n" for i in range(len(items))))
    open(os.path.join(folder, "test.ims"), "w").write("0\r\n" * len(items))
# A backup of a day before, when Korvel's plan was shorter.
b = os.path.join(t, "backups", "130326")
for i, (d, c, text) in enumerate(nodes):
    note(os.path.join(b, ids[i]), ids[i], "План релиза 1.18: корзина." if c == "Korvel" else text)
catalogue(b, nodes)
catalogue(t, nodes)
# Korvel's history.
h = os.path.join(t, "base", ids[2], "history")
os.makedirs(h)
for stamp, text in [("20260313-101500", "План релиза 1.18: корзина."),
                    ("20260313-164000", "План релиза 1.18: корзина и история заметок.\nРелиз в феврале."),
                    ("20260314-092000", "План релиза 1.18: корзина, история заметок.\nРелиз в марте, после тестов.")]:
    open(os.path.join(h, stamp + ".kvl"), "w").write(rtf(text))
# The trash.
def deleted(nid, caption, text, parent, position, when, path):
    f = os.path.join(t, "deleted", nid + "_" + caption)
    note(f, nid, text)
    if parent is not None:
        open(os.path.join(f, "origin.kvl"), "w", encoding="utf-8").write(
            "parent=%s\r\nposition=%d\r\ncaption=%s\r\nicon=0\r\ndeleted=%s\r\n" % (parent, position, caption, when)
            + "".join("path=%s\r\n" % p for p in path))
deleted("%032x" % 0xdef001, "План сайта", "Новый дизайн сайта к релизу.", ids[1], 1, "2026-03-14T10:02:00", ["Работа", "Проекты"])
deleted("%032x" % 0xdef002, "Ремонт", "Ремонт кухни: плитка, краска, смета.", ids[4], 0, "2026-03-13T18:30:00", ["Дом"])
deleted("%032x" % 0xdef003, "Старая заметка", "Заметка из прежней программы.", None, 0, "", [])
PY
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/config" XDG_CACHE_HOME="$T/home/cache" XDG_DATA_HOME="$T/home/data"
mkdir -p "$HOME" "$OUT"
xvfb-run -a -s "-screen 0 1100x760x24" sh -c "
  openbox >/dev/null 2>&1 &
  sleep 1
  '$T/korvel_window_shots' '$OUT' 2
  kill %1 2>/dev/null || true
"
ls -l "$OUT/trash.png" "$OUT/history.png" "$OUT/backups.png"
