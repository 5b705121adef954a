#!/usr/bin/env bash
# Whole-process comparison: korvel-cli seal-picture / open-picture on a 5 MB
# picture against `openssl enc -aes-128-cbc` (encrypt / decrypt) over the same
# number of plaintext bytes, 4 x (S + 1). Prints the median wall times of RUNS
# runs each and the two ratios.
#
#   bench/protection/compare_with_openssl.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-7}
cli="$build/bin/korvel-cli"
[ -x "$cli" ] || cli="$build/src/cli/korvel-cli"
[ -x "$cli" ] || { echo "no korvel-cli in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$((5 * 1024 * 1024))
head -c "$size" /dev/urandom > "$work/pic1.jpg"
head -c $((4 * (size + 1))) /dev/urandom > "$work/plain.bin"
printf 'bench password\n' > "$work/pw"
key=000102030405060708090a0b0c0d0e0f
iv=00000000000000000000000000000000

# Median wall time in milliseconds of running "$@" $runs times (after one warm-up).
median_ms() {
    "$@" >/dev/null 2>&1
    local times=()
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

seal=$(median_ms "$cli" seal-picture --password-file "$work/pw" "$work/pic1.jpg")
open=$(median_ms "$cli" open-picture --password-file "$work/pw" "$work/pic1.jpg.prt" "$work/out.jpg")
cmp -s "$work/pic1.jpg" "$work/out.jpg" || { echo "open-picture did not give the picture back" >&2; exit 1; }
enc=$(median_ms openssl enc -aes-128-cbc -K "$key" -iv "$iv" -in "$work/plain.bin" -out "$work/plain.enc")
dec=$(median_ms openssl enc -d -aes-128-cbc -K "$key" -iv "$iv" -in "$work/plain.enc" -out "$work/plain.dec")

echo "median of $runs runs, picture $size bytes, $((4 * (size + 1))) plaintext bytes"
printf 'seal-picture %8s ms   openssl enc    %8s ms   ratio %s\n' "$seal" "$enc" "$(awk "BEGIN {printf \"%.2f\", $seal / $enc}")"
printf 'open-picture %8s ms   openssl enc -d %8s ms   ratio %s\n' "$open" "$dec" "$(awk "BEGIN {printf \"%.2f\", $open / $dec}")"
