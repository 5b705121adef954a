#!/bin/sh
# Makes the reminder sound resources/sounds/ding.mp3: a short two-tone bell
# (E6 and B6 with a fast attack and a long fade), synthesised with sox and
# encoded with lame. The result is committed; run this only to change it.
#   apt-get install sox lame
set -eu
out="${1:-$(dirname "$0")/../resources/sounds/ding.mp3}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -n -r 44100 -b 16 -c 2 "$tmp/tones.wav" synth 1.2 sine 1318.51 sine 1975.53
sox "$tmp/tones.wav" -c 1 "$tmp/ding.wav" remix - fade q 0.004 1.2 1.1 gain -n -4
lame --quiet --noreplaygain -b 64 -m m --resample 44.1 "$tmp/ding.wav" "$out"
echo "$out"
