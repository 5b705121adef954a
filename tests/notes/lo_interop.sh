#!/bin/sh
# Checks RTF against a real peer, LibreOffice (started headless):
#  1. our reader gets the same text as LibreOffice from every RTF file in
#     tests/data/rtf (LibreOffice-written ones under lo/, rich-edit ones);
#  2. LibreOffice opens what our writer makes of each of them with the same
#     text as our reader sees.
# Text is compared as its sequence of words: LibreOffice's text export puts
# each table cell on a line of its own and indents list items.
#  3. for lo/lists.rtf (bulleted, numbered and nested lists, centred, right
#     and justified paragraphs) the shape goes both ways too: our reading of
#     LibreOffice's RTF has the lists and alignments, LibreOffice's reading of
#     our RTF has them, and our RTF saved again by LibreOffice reads back to
#     the same text, numbers and bullets included.
# Files named inserted_*.rtf hold the table text of table insertion, which
# leaves rows without a closing \pard; LibreOffice drops the text after such a
# row, we keep it, so for them only check 2 runs.
#
#   tests/notes/lo_interop.sh [path/to/korvel-cli]
#
# Needs LibreOffice Writer: apt-get install --no-install-recommends libreoffice-writer-nogui
set -eu

here=$(cd "$(dirname "$0")" && pwd)
data="$here/../data/rtf"
cli=${1:-"$here/../../build/bin/korvel-cli"}
[ -x "$cli" ] || { echo "korvel-cli not found: $cli (give its path)" >&2; exit 2; }
command -v soffice >/dev/null || { echo "soffice not found: install libreoffice-writer-nogui" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/theirs" "$work/ours_rtf" "$work/ours_rtf_theirs" "$work/ours" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
soffice() { command soffice --headless --norestore "-env:UserInstallation=file://$work/profile" "$@" >/dev/null 2>&1; }
words() { sed '1s/^\xef\xbb\xbf//' "$1" | tr '\t\r' '  ' | sed 's/\xc2\xa0/ /g' | tr -s ' \n' '\n\n' | sed '/^$/d'; }

i=0
for f in "$data"/*.rtf "$data"/lo/*.rtf; do
    i=$((i + 1))
    name=$(printf '%02d_%s' "$i" "$(basename "$f" .rtf)")
    cp "$f" "$work/in/$name.rtf"
    "$cli" convert --to txt "$f" > "$work/ours/$name.txt"
    "$cli" convert --to rtf "$f" > "$work/ours_rtf/$name.rtf"
done

# One LibreOffice start per batch: its start-up is most of the time.
( cd "$work/in" && soffice --convert-to "txt:Text (encoded):UTF8" --outdir "$work/theirs" ./*.rtf )
( cd "$work/ours_rtf" && soffice --convert-to "txt:Text (encoded):UTF8" --outdir "$work/ours_rtf_theirs" ./*.rtf )
lists=$(cd "$work/ours_rtf" && ls ./*_lists.rtf)
mkdir -p "$work/lists_html" "$work/lists_again"
( cd "$work/ours_rtf" && soffice --convert-to html --outdir "$work/lists_html" "$lists" )
( cd "$work/ours_rtf" && soffice --convert-to rtf --outdir "$work/lists_again" "$lists" )

failed=0
for ours in "$work"/ours/*.txt; do
    name=$(basename "$ours" .txt)
    for check in "theirs:LibreOffice reads the file" "ours_rtf_theirs:LibreOffice reads our RTF of it"; do
        dir=${check%%:*}
        what=${check#*:}
        case "$dir:$name" in theirs:*_inserted_*) echo "skip $name: $what"; continue ;; esac
        if [ ! -f "$work/$dir/$name.txt" ]; then
            echo "FAIL $name: $what: LibreOffice wrote nothing"
            failed=1
        elif ! words "$work/$dir/$name.txt" > "$work/a" || ! words "$ours" > "$work/b" || ! cmp -s "$work/a" "$work/b"; then
            echo "FAIL $name: $what: the text differs (< LibreOffice, > ours)"
            diff "$work/a" "$work/b" | head -20
            failed=1
        else
            echo "ok   $name: $what"
        fi
    done
done
# The shape of the lists document: what each HTML reading must hold.
shape() {
    what=$1 file=$2
    shift 2
    for pattern in "$@"; do
        if ! grep -q -- "$pattern" "$file" 2>/dev/null; then
            echo "FAIL lists: $what: no $pattern"
            failed=1
            return
        fi
    done
    echo "ok   lists: $what"
}
name=$(basename "$lists" .rtf)
"$cli" convert --to html "$work/in/$name.rtf" > "$work/ours_lists.html"
shape "we read LibreOffice's lists and alignment" "$work/ours_lists.html" \
    '<ul' '<ol' '<ol type="a"' 'align="center"' 'align="right"' 'align="justify"'
shape "LibreOffice reads our lists and alignment" "$work/lists_html/$name.html" \
    '<ul' '<ol' '<ol type="a"' 'align="center"' 'align="right"' 'align="justify"'
if [ -f "$work/lists_again/$name.rtf" ] && "$cli" convert --to txt "$work/lists_again/$name.rtf" > "$work/again.txt" &&
    cmp -s "$work/again.txt" "$work/ours/$name.txt"; then
    echo "ok   lists: our RTF saved again by LibreOffice reads back the same"
else
    echo "FAIL lists: our RTF saved again by LibreOffice reads back otherwise (< ours, > after LibreOffice)"
    diff "$work/ours/$name.txt" "$work/again.txt" | head -20
    failed=1
fi
exit $failed
