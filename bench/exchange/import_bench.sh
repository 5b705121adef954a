#!/bin/sh
# Import of a 10,000-note notebook against our own export of the same
# notes; run by hand, not part of the tests.
#
#   bench/exchange/import_bench.sh BUILD_DIR [WORK_DIR]
#
# Needs python3 (bench/search/pair_time.py times whole commands side by
# side). WORK_DIR
# (default /tmp/korvel-import-bench) gets the generated data folder, the same
# notebook as notebook.ctd (bench/search/make_catalogue.py, about 200 MB in
# all), its Markdown export and the imports; the first two are kept for the
# next run.
#
# Target: importing the notebook (.ctd) at most 2x `export --to md` of the
# same catalogue; importing that Markdown export back, the same.
set -eu

PAIR="$(cd "$(dirname "$0")/.." && pwd)/search/pair_time.py"

BUILD=$(cd "$1" && pwd)
WORK=${2:-/tmp/korvel-import-bench}
CLI="$BUILD/bin/korvel-cli"
DATA="$WORK/data"
CTD="$WORK/notebook.ctd"
MD="$WORK/md"
OUT="$WORK/out"
# The import reads the window program's text mode from its settings: the default.
export XDG_CONFIG_HOME="$WORK/config"

mkdir -p "$WORK" "$OUT" "$XDG_CONFIG_HOME"
if [ ! -f "$DATA/test.tre" ] || [ ! -f "$CTD" ]; then
  python3 "$(dirname "$0")/../search/make_catalogue.py" "$DATA" "$CTD"
fi
[ -d "$MD" ] || "$CLI" --dir "$DATA" export --to md "$MD" 2>/dev/null

section() { printf '\n== %s\n' "$1"; }

section "import notebook.ctd (10,000 notes) vs export --to md of the same catalogue"
python3 "$PAIR" -n 3 --warmup 1 \
  "mkdir $OUT/i\$\$ && exec $CLI --dir $OUT/i\$\$ import $CTD 2>/dev/null" \
  "exec $CLI --dir $DATA export --to md $OUT/e\$\$ 2>/dev/null"
rm -rf "$OUT"/e* "$OUT"/i*

section "import of the Markdown export vs the export itself"
python3 "$PAIR" -n 3 --warmup 1 \
  "mkdir $OUT/i\$\$ && exec $CLI --dir $OUT/i\$\$ import $MD 2>/dev/null" \
  "exec $CLI --dir $DATA export --to md $OUT/e\$\$ 2>/dev/null"
rm -rf "$OUT"/e* "$OUT"/i*
