#!/bin/sh
# Search and export over a generated 10,000-note catalogue, side by side
# with their yardsticks; run by hand, not part of the tests.
#
#   bench/search/run_bench.sh BUILD_DIR [WORK_DIR]
#
# Needs python3 (bench/search/pair_time.py times whole commands side by
# side), grep, and
# for the export comparison CherryTree under a virtual display:
#   apt-get install --no-install-recommends cherrytree xvfb xauth
# WORK_DIR (default /tmp/korvel-search-bench) gets the data folder (about
# 200 MB), the same notebook as notebook.ctd, the index cache and the
# exports; it is kept for the next run.
#
# Targets: export at least 5x faster than CherryTree's text export; a
# search with the index built at most 0.2x `grep -rl WORD base/`, right
# after one note changed at most 0.3x; the first search (building the
# index) at most 1.0x our own `export --to txt`; building the index under
# 200 MB of memory (the peak column of the first-search comparison).
set -eu

PAIR="$(cd "$(dirname "$0")/.." && pwd)/search/pair_time.py"

BUILD=$(cd "$1" && pwd)
WORK=${2:-/tmp/korvel-search-bench}
CLI="$BUILD/bin/korvel-cli"
DATA="$WORK/data"
CTD="$WORK/notebook.ctd"
OUT="$WORK/out"
WORD=zanzibarite
export XDG_CACHE_HOME="$WORK/cache"

mkdir -p "$WORK" "$OUT" "$XDG_CACHE_HOME"
if [ ! -f "$DATA/test.tre" ] || [ ! -f "$CTD" ]; then
  python3 "$(dirname "$0")/make_catalogue.py" "$DATA" "$CTD"
fi
# The note that holds the word; touched to make "one note changed".
NOTE=$(grep -rl "$WORD" "$DATA/base/" | head -1)

section() { printf '\n== %s\n' "$1"; }

section "export --to txt vs CherryTree's text export (the same notebook)"
python3 "$PAIR" -n 3 --warmup 1 \
  "exec $CLI --dir $DATA export --to txt $OUT/k\$\$ 2>/dev/null" \
  "exec xvfb-run -a cherrytree $CTD -t $OUT/c\$\$"
rm -rf "$OUT"/c* "$OUT"/k*

section "first search (builds the index) vs our own export --to txt; peak = memory of the build"
python3 "$PAIR" -n 3 --warmup 1 \
  "rm -f $XDG_CACHE_HOME/korvel/*; exec $CLI --dir $DATA search $WORD" \
  "exec $CLI --dir $DATA export --to txt $OUT/e\$\$ 2>/dev/null"
rm -rf "$OUT"/e*

section "search with the index built, nothing changed, vs grep -rl"
"$CLI" --dir "$DATA" search "$WORD" >/dev/null
python3 "$PAIR" -n 15 --warmup 2 \
  "$CLI --dir $DATA search \"$WORD\"" \
  "grep -rl $WORD $DATA/base/"

section "search right after one note changed vs grep -rl (both touch the note first)"
python3 "$PAIR" -n 15 --warmup 2 \
  "touch $NOTE; exec $CLI --dir $DATA search $WORD" \
  "touch $NOTE; exec grep -rl $WORD $DATA/base/"
