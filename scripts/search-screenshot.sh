#!/bin/sh
# The screenshot docs/search.png: the window program under a virtual display
# with a small catalogue, the search window open on a query.
#   scripts/search-screenshot.sh BUILD_DIR [OUT.png]
# Needs xvfb-run, openbox, xdotool and imagemagick (scripts/install-deps.sh).
set -eu
BUILD=$(cd "$1" && pwd)
OUT=$(realpath -m "${2:-$(dirname "$0")/../docs/search.png}")
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cp "$BUILD/bin/korvel" "$T/"
[ -d "$BUILD/bin/fonts" ] && cp -r "$BUILD/bin/fonts" "$T/"
python3 - "$T" <<'PY'
import os, sys
t = sys.argv[1]
nodes = [(0, "Работа"), (1, "Проекты"), (2, "Korvel"), (2, "Сайт"), (1, "Встречи"), (0, "Дом"), (1, "Ремонт"), (0, "Книги")]
texts = [
    "Планы на квартал и отчёты по работе.",
    "Список проектов: Korvel, сайт, релиз 1.17 в декабре.",
    "План релиза: поиск по всем заметкам, быстрый экспорт. Релиз после тестов.",
    "Новый дизайн сайта к релизу программы.",
    "Встреча в среду: обсудить релиз и сроки.",
    "Дом и семья.",
    "Ремонт кухни: плитка, краска, смета.",
    "Прочитать до конца года: три книги.",
]
def rtf(s):
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 DejaVu Sans Mono;}}{\\colortbl ;\\red197\\green200\\blue198;}\\pard\\cf1\\f0\\fs20 " + "".join(c if ord(c) < 128 else "".join("\\'%02x" % b for b in c.encode("cp1251")) for c in s) + "\\par}"
ids = []
for i, (d, c) in enumerate(nodes):
    nid = "%032x" % (0xabc000 + i)
    ids.append(nid)
    os.makedirs(os.path.join(t, "base", nid))
    open(os.path.join(t, "base", nid, "start.kvl"), "w").write(rtf(texts[i]))
    open(os.path.join(t, "base", nid, "setup.kvl"), "w").write("unlock\r\n%s\r\n10\r\n13027525\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n" % nid)
open(os.path.join(t, "test.tre"), "wb").write("".join("\t" * d + c + "\r\n" for d, c in nodes).encode("cp1251"))
open(os.path.join(t, "test.ids"), "w").write("".join(i + "\r\n" for i in ids))
open(os.path.join(t, "test.ims"), "w").write("0\r\n" * len(nodes))
PY
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/config" XDG_CACHE_HOME="$T/home/cache" XDG_DATA_HOME="$T/home/data"
mkdir -p "$HOME"
xvfb-run -a -s "-screen 0 1100x760x24" sh -c "
  openbox >/dev/null 2>&1 &
  sleep 1
  '$T/korvel' >/dev/null 2>&1 &
  sleep 4
  # No sound card here: the audio start-up message is answered first.
  xdotool key Return
  sleep 3
  xdotool search --name 'Korvel v' windowactivate --sync 2>/dev/null || true
  xdotool key ctrl+alt+f
  sleep 1
  xdotool type --delay 80 'релиз'
  sleep 3
  xdotool key Down
  sleep 1
  import -window root '$OUT'
  kill %2 2>/dev/null; kill %1 2>/dev/null
"
echo "$OUT"
