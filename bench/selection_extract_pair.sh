#!/usr/bin/env bash
# The polygon extract from outside, whole command against whole command: our program started,
# the extract of the polygons whose ID is below a threshold, the end (the command
# extract_selection), beside `ogr2ogr -where` of the same condition over the shapefile the layer was
# imported from, both writing their output, both pinned to one core, in interleaved rounds after
# one warm-up round. Wall and processor time (user + system) of each process from /usr/bin/time:
# medians, minimum and maximum, and the median of the ratios ours / ogr2ogr pair by pair.
# The layers are made by selection_extract_bench --layer (pyshp's shapefile, imported). With a
# second command (an earlier build of extract_selection) it runs in the same rounds and its
# outputs are compared with ours: the layer files byte for byte, the ".rel" files apart from the
# lines that hold dates, identifiers, paths and the command line.
#
#   bash bench/selection_extract_pair.sh build/release/bench [EARLIER_EXTRACT_SELECTION]
#   ROUNDS=11 CPU=5 SETS="squares:400000:40000 rich:400000:100000" (SET:POLYGONS:THRESHOLD)
set -euo pipefail
BENCH=$(realpath "$1/selection_extract_bench")
COMMAND=$(realpath "$1/extract_selection")
BASE=${2:+$(realpath "$2")}
ROUNDS=${ROUNDS:-11}
CPU=${CPU:-5}
SETS=${SETS:-"squares:400000:40000 rich:400000:100000"}
VOLATILE='^(dateStamp|date|CreationDate|ActualizationDate|FileIdentifier|identifier|comment1|history|runTimeParameters|ResultValue|NomFitxer)='
WORK=$(mktemp -d /tmp/kx_extract_pair.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# "wall processor" seconds of one command on the pinned core
measure() {
    taskset -c "$CPU" /usr/bin/time -f "%e %U %S" -o "$WORK/time" "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
    awk '{printf "%.3f %.3f\n", $1, $2 + $3}' "$WORK/time"
}
# "median (min-max)" of the numbers read
summary() { sort -n | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.3f (%.3f-%.3f)", m, v[1], v[NR]}'; }

echo "load: $(uptime)"
for set in $SETS; do
    IFS=: read -r name n threshold <<<"$set"
    dir=$WORK/$name$n
    "$BENCH" --layer "$name" "$n" "$dir/ours" >/dev/null
    [ -n "$BASE" ] && cp -r "$dir/ours" "$dir/base"
    ours=(measure "$COMMAND" "$dir/ours/capa.pol" "$dir/ours/extracte.pol" ID "$threshold")
    base=(measure "$BASE" "$dir/base/capa.pol" "$dir/base/extracte.pol" ID "$threshold")
    ogr=(measure ogr2ogr -where "ID < $threshold" "$dir/ogr" "$dir/ours/poligons.shp")
    : >"$dir/t.ours"; : >"$dir/t.base"; : >"$dir/t.ogr"
    for ((i = 0; i <= ROUNDS; i++)); do
        rm -rf "$dir"/ours/extracte* "$dir"/base/extracte* "$dir/ogr"
        o=$("${ours[@]}")
        [ -n "$BASE" ] && b=$("${base[@]}")
        g=$("${ogr[@]}")
        ((i == 0)) && continue # the warm-up round
        echo "$o" >>"$dir/t.ours"
        [ -n "$BASE" ] && echo "$b" >>"$dir/t.base"
        echo "$g" >>"$dir/t.ogr"
    done
    echo "$name, $n polygons, ID < $threshold, $ROUNDS rounds on core $CPU (seconds: median (min-max)):"
    for who in ours base ogr; do
        [ -s "$dir/t.$who" ] || continue
        echo "  $who: wall $(cut -d' ' -f1 "$dir/t.$who" | summary), processor $(cut -d' ' -f2 "$dir/t.$who" | summary)"
    done
    for who in ours base; do
        [ -s "$dir/t.$who" ] || continue
        echo "  $who / ogr2ogr pair by pair: wall $(paste -d' ' "$dir/t.$who" "$dir/t.ogr" | awk '{print $1 / $3}' | summary)," \
            "processor $(paste -d' ' "$dir/t.$who" "$dir/t.ogr" | awk '{print $2 / $4}' | summary)"
    done
    if [ -n "$BASE" ]; then
        same=yes
        for f in "$dir"/ours/extracte* "$dir"/ours/capa*; do
            b=$dir/base/$(basename "$f")
            [ -e "$b" ] || { same="no ($f missing in the earlier build's)"; continue; }
            case $f in
            *.rel) diff -q <(grep -avE "$VOLATILE" "$f") <(grep -avE "$VOLATILE" "$b") >/dev/null || same="no ($f)" ;;
            *) cmp -s "$f" "$b" || same="no ($f)" ;;
            esac
        done
        echo "  outputs equal to the earlier build's: $same"
    fi
done
echo "load: $(uptime)"
