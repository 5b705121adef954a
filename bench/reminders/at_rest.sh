#!/bin/sh
# The window program's cost at rest: CPU ticks of the process (every thread,
# the reminder passes' workers included) over a span after start-up and the
# first passes, against the target of 0.2% of one core.
#
#   bench/reminders/at_rest.sh DATA_DIR [SECONDS] [SETTLE_SECONDS]
#
# DATA_DIR is a data folder (bench/reminders/make_notes.py makes one); the
# program file from build-test/bin is copied into it, since the data folder
# is the program's own. The run gets HOME and XDG folders of its own, so the
# user's settings are never touched. SETTLE_SECONDS (default 90) covers the
# start, the first reminder pass (50 s after start) and the change watch's
# first ticks; after it the span begins once the start's background work
# (the search index, on the thread pool) is over: a 10-second stretch in
# which no pooled thread ran, or 600 s at most. KORVEL_BIN overrides the program file to measure.
#
# KORVEL_WATCH_LIMIT (a build with test hooks only) makes the note folder
# watch run out of watches, to measure the fallback to full passes.
set -eu
data=$(cd "$1" && pwd)
seconds=${2:-300}
settle=${3:-90}
here=$(cd "$(dirname "$0")/../.." && pwd)
bin=${KORVEL_BIN:-$here/build-test/bin/korvel}

cp "$bin" "$data/korvel"
for extra in ding.mp3 korvel.lng; do
    [ -e "$(dirname "$bin")/$extra" ] && cp "$(dirname "$bin")/$extra" "$data/"
done
machine=$(mktemp -d /tmp/korvel-at-rest.XXXXXX)
mkdir -p "$machine/home" "$machine/config" "$machine/cache" "$machine/data" "$machine/run"
chmod 700 "$machine/run"

notes=$(ls "$data/base" | wc -l)
reminders=$(ls "$data"/base/*/remind.kvl 2>/dev/null | wc -l || true)

HOME=$machine/home XDG_CONFIG_HOME=$machine/config XDG_CACHE_HOME=$machine/cache \
XDG_DATA_HOME=$machine/data XDG_RUNTIME_DIR=$machine/run QT_QPA_PLATFORM=offscreen \
    "$data/korvel" >"$machine/output.txt" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$machine"' EXIT INT TERM

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
pooled() {
    sum=0
    for task in /proc/$pid/task/*; do
        [ "$(cat "$task/comm" 2>/dev/null)" = "Thread (pooled)" ] || continue
        sum=$((sum + $(awk '{ print $14 + $15 }' "$task/stat" 2>/dev/null || echo 0)))
    done
    echo $sum
}
hz=$(getconf CLK_TCK)

sleep "$settle"
waited=$settle
while :; do
    kill -0 "$pid" || { echo "the program ended early:"; cat "$machine/output.txt"; exit 1; }
    before=$(pooled)
    sleep 10
    waited=$((waited + 10))
    [ "$(pooled)" -le "$before" ] && break
    [ "$waited" -ge 600 ] && break
done
start=$(ticks)
settled=$start
settle=$waited
sleep "$seconds"
kill -0 "$pid" || { echo "the program ended early:"; cat "$machine/output.txt"; exit 1; }
end=$(ticks)
threads=$(for task in /proc/$pid/task/*; do printf '%s=%s ' "$(cat "$task/comm")" "$(awk '{ print $14 + $15 }' "$task/stat")"; done)
rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")

awk -v n="$notes" -v r="$reminders" -v s="$settled" -v a="$start" -v b="$end" -v hz="$hz" -v sec="$seconds" \
    -v settle="$settle" -v rss="$rss" 'BEGIN {
    pct = (b - a) / hz / sec * 100
    printf "notes %d, reminders %d\n", n, r
    printf "start-up and first passes (%d s): %.2f s of CPU\n", settle, s / hz
    printf "at rest over %d s: %d ticks = %.3f%% of a core (target <= 0.200%%) %s\n", sec, b - a, pct,
           pct <= 0.2 ? "ok" : "OVER"
    printf "memory at rest: %.0f MB\n", rss / 1024
}'
echo "threads (ticks since start): $threads"
