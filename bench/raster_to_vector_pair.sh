#!/usr/bin/env bash
# Raster to polygons from outside, whole command against whole command: our conversion
# (raster_to_vector_bench --polygons) beside `gdal_polygonize.py -8` (8-connected, the same
# polygons) on the same bytes, both writing their output, in interleaved rounds; wall time and
# peak resident memory of each process from /usr/bin/time, medians and the ratios ours / gdal.
# With a second program (an earlier build of the benchmark) it runs in the same rounds and its
# outputs are compared with ours: the layer files byte for byte, the ".rel" files apart from the
# lines that hold dates, identifiers, paths and the command line.
#
#   bash bench/raster_to_vector_pair.sh BENCH [EARLIER_BENCH] ; ROUNDS=3 SHAPES="noise:1000 blobs:8000"
set -euo pipefail
BENCH=$(realpath "$1")
BASE=${2:+$(realpath "$2")}
ROUNDS=${ROUNDS:-3}
SHAPES=${SHAPES:-"checkerboard:1000 noise:1000 noise:2000 blobs:8000 serpentine:2000"}
# The ".rel" lines that differ from run to run: dates, identifiers, paths and the command line
# (the lineage records the run's time and its arguments, among them the output folder).
VOLATILE='^(dateStamp|date|CreationDate|ActualizationDate|FileIdentifier|identifier|comment1|history|runTimeParameters|ResultValue|NomFitxer)='
WORK=$(mktemp -d /tmp/kx_rv_pair.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# "seconds kilobytes" of one command
measure() { /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null 2>&1 || echo "failed: $*" >&2; cat "$WORK/time"; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

echo "load: $(uptime)"
for shape in $SHAPES; do
    name=${shape%%:*} side=${shape##*:}
    dir=$WORK/$name$side
    "$BENCH" --raster "$name" "$side" "$dir/ours"
    cp -r "$dir/ours" "$dir/gdal"
    [ -n "$BASE" ] && cp -r "$dir/ours" "$dir/base"
    : >"$dir/t.ours"; : >"$dir/t.gdal"; : >"$dir/t.base"
    for ((i = 0; i < ROUNDS; i++)); do
        rm -f "$dir"/ours/sortida* "$dir"/gdal/g.* "$dir"/base/sortida*
        measure "$BENCH" --polygons "$dir/ours" >>"$dir/t.ours"
        [ -n "$BASE" ] && measure "$BASE" --polygons "$dir/base" >>"$dir/t.base"
        measure gdal_polygonize.py -8 -q "$dir/gdal/r.img" -f "ESRI Shapefile" "$dir/gdal/g.shp" >>"$dir/t.gdal"
    done
    line="$name $side:"
    for who in ours base gdal; do
        [ -s "$dir/t.$who" ] || continue
        s=$(cut -d' ' -f1 "$dir/t.$who" | median)
        m=$(cut -d' ' -f2 "$dir/t.$who" | median)
        eval "s_$who=$s m_$who=$m"
        line+=" $who $s s $((m / 1024)) MB;"
    done
    line+=" ours/gdal time $(awk "BEGIN {printf \"%.2f\", $s_ours / $s_gdal}")"
    line+=" memory $(awk "BEGIN {printf \"%.2f\", $m_ours / $m_gdal}")"
    if [ -n "$BASE" ]; then
        line+="; base/gdal time $(awk "BEGIN {printf \"%.2f\", $s_base / $s_gdal}")"
        line+=" memory $(awk "BEGIN {printf \"%.2f\", $m_base / $m_gdal}")"
        same=yes
        for f in "$dir"/ours/sortida*; do
            b=$dir/base/$(basename "$f")
            case $f in
            *.rel) diff -q <(grep -avE "$VOLATILE" "$f") \
                <(grep -avE "$VOLATILE" "$b") >/dev/null || { same="no ($f)"; } ;;
            *) cmp -s "$f" "$b" || same="no ($f)" ;;
            esac
        done
        line+="; outputs equal to the earlier build's: $same"
    fi
    echo "$line"
done
echo "load: $(uptime)"
