#!/bin/sh
# Export of a 10,000-note catalogue to Markdown and to a site, side by side
# with CherryTree's own text export of the same notebook; run by hand, not
# part of the tests.
#
#   bench/exchange/export_bench.sh BUILD_DIR [WORK_DIR]
#
# Needs python3 (bench/search/pair_time.py times whole commands side by
# side), and
# CherryTree under a virtual display:
#   apt-get install --no-install-recommends cherrytree xvfb xauth
# WORK_DIR (default /tmp/korvel-export-bench) gets the data folder and the
# same notebook as notebook.ctd (bench/search/make_catalogue.py, about
# 200 MB), kept for the next run, and the exports, removed after each.
#
# Target: export --to md at least 5x faster than CherryTree's text export
# (ratio A/B at most 0.2); --to site is shown beside --to txt.
set -eu

PAIR="$(cd "$(dirname "$0")/.." && pwd)/search/pair_time.py"

BUILD=$(cd "$1" && pwd)
WORK=${2:-/tmp/korvel-export-bench}
CLI="$BUILD/bin/korvel-cli"
DATA="$WORK/data"
CTD="$WORK/notebook.ctd"
OUT="$WORK/out"

mkdir -p "$WORK" "$OUT"
if [ ! -f "$DATA/test.tre" ] || [ ! -f "$CTD" ]; then
  python3 "$(dirname "$0")/../search/make_catalogue.py" "$DATA" "$CTD"
fi

section() { printf '\n== %s\n' "$1"; }

section "export --to md vs CherryTree's text export (the same notebook)"
python3 "$PAIR" -n 3 --warmup 1 \
  "exec $CLI --dir $DATA export --to md $OUT/m\$\$ 2>/dev/null" \
  "exec xvfb-run -a cherrytree $CTD -t $OUT/c\$\$"
rm -rf "$OUT"/c* "$OUT"/m*

section "export --to site vs our own export --to txt"
python3 "$PAIR" -n 3 --warmup 1 \
  "exec $CLI --dir $DATA export --to site $OUT/s\$\$ 2>/dev/null" \
  "exec $CLI --dir $DATA export --to txt $OUT/t\$\$ 2>/dev/null"
rm -rf "$OUT"/t* "$OUT"/s*
