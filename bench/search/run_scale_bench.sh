#!/bin/sh
# Search and export over a large generated notebook (by default 100,000
# notes of about 2 KB of RTF, three levels, a reminder on every tenth),
# timed side by side with their yardsticks; run by hand, not part of the
# tests.
#
#   bench/search/run_scale_bench.sh BUILD_DIR [NOTES] [WORK_DIR]
#
# Needs python3 and grep. WORK_DIR (default /tmp/korvel-scale-bench) gets a
# data folder per size (n<NOTES>/data, about 1.2 GB at 100,000 notes, and
# n10000/data for the export's yardstick), their index caches and the
# exports; the folders are kept for the next run.
#
# Targets at NOTES (100,000):
#   - a search with the index built at most 0.1x `grep -rl WORD base/`;
#   - right after one note changed at most 0.15x (both touch the note);
#   - export --to txt with the notes' files in the page cache at most 1.1x
#     NOTES/10,000 the time of the same export at 10,000 notes (11x at
#     100,000): its time grows linearly. The same with the data folders'
#     pages dropped from the cache first is printed too, without a target.
# Peak memory figures cannot read below the timing script's own (~15 MiB).
set -eu

BUILD=$(cd "$1" && pwd)
NOTES=${2:-100000}
WORK=${3:-/tmp/korvel-scale-bench}
HERE=$(cd "$(dirname "$0")" && pwd)
CLI="$BUILD/bin/korvel-cli"
WORD=zanzibarite
PAIR="python3 $HERE/pair_time.py"
RUNS=${RUNS:-10}
# ONLY=search or ONLY=export runs one half.
ONLY=${ONLY:-}

# The notebook of COUNT notes, made when missing.
data() {
  if [ ! -f "$WORK/n$1/data/test.tre" ]; then
    rm -rf "$WORK/n$1"
    mkdir -p "$WORK/n$1"
    python3 "$HERE/make_catalogue.py" "$WORK/n$1/data" - "$1" --rtf-size 2048 --remind-every 10 >&2
  fi
  echo "$WORK/n$1/data"
}

DATA=$(data "$NOTES")
SMALL=$(data 10000)
OUT="$WORK/out"
# SEARCH_CACHE: another index cache (for a build with another index format).
export XDG_CACHE_HOME="${SEARCH_CACHE:-$WORK/n$NOTES/cache}"
mkdir -p "$OUT" "$XDG_CACHE_HOME"
# The note that holds the word; touched to make "one note changed".
NOTE=$(grep -rl "$WORD" "$DATA/base/" | head -1)

section() { printf '\n== %s\n' "$1"; }

if [ "$ONLY" != export ]; then
  section "$NOTES notes: search with the index built, nothing changed (A) vs grep -rl (B)"
  "$CLI" --dir "$DATA" search "$WORD" >/dev/null
  $PAIR -n "$RUNS" --warmup 2 --target 0.1 --label "search/grep" \
    "exec $CLI --dir $DATA search $WORD" \
    "exec grep -rl $WORD $DATA/base/"

  section "$NOTES notes: search right after one note changed (A) vs grep -rl (B), both touch the note first"
  $PAIR -n "$RUNS" --warmup 2 --target 0.15 --label "search/grep" \
    "touch $NOTE; exec $CLI --dir $DATA search $WORD" \
    "touch $NOTE; exec grep -rl $WORD $DATA/base/"
fi
[ "$ONLY" = search ] && exit 0

# Drops the pages of a data folder's files from the page cache (the folder
# entries stay cached: only the whole machine's cache can drop those).
EVICT="python3 -c 'import os, sys
for root, _, files in os.walk(sys.argv[1]):
    for name in files:
        fd = os.open(os.path.join(root, name), os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)'"

LIMIT=$(python3 -c "print(1.1 * $NOTES / 10000)")
section "export --to txt: $NOTES notes (A) vs 10,000 notes (B), files in the page cache"
rm -rf "$OUT/a" "$OUT/b"
$PAIR -n "${EXPORT_RUNS:-3}" --warmup 1 --target "$LIMIT" --label "export $NOTES/10000" \
  --before-a "rm -rf $OUT/a" --before-b "rm -rf $OUT/b" \
  "exec $CLI --dir $DATA export --to txt $OUT/a" \
  "exec $CLI --dir $SMALL export --to txt $OUT/b"

section "export --to txt: $NOTES notes (A) vs 10,000 notes (B), the data folders' pages dropped first"
$PAIR -n "${EXPORT_RUNS:-3}" --warmup 0 --label "export $NOTES/10000" \
  --before-a "rm -rf $OUT/a; sync; $EVICT $DATA" --before-b "rm -rf $OUT/b; sync; $EVICT $SMALL" \
  "exec $CLI --dir $DATA export --to txt $OUT/a" \
  "exec $CLI --dir $SMALL export --to txt $OUT/b"
rm -rf "$OUT/a" "$OUT/b"
