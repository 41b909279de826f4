#!/usr/bin/env bash
# What the rollback journal costs the operations that write under it, timed from outside as whole
# commands: this build's command against the same command of a build from before the journal
# (EARLIER, its bench folder) and against this build with every flush made a no-op (the preloaded
# libkx_no_flush.so); the unpacking against `cp -r` of the same tree followed by `sync` too. Each
# command pinned to one core, the commands of an operation in interleaved rounds after one warm-up
# round; before every run its files are put back as they were and `sync` is run, outside the timing.
# Wall and processor time (user + system, to the microsecond, as the system counts them for the
# finished process): medians (min-max), and the medians of the ratios of the first command (this
# build's) to each other, pair by pair. The flushes of one run of each command are counted with
# strace: fsync, fdatasync, syncfs, sync, and sync_file_range (a write to the disk started, not
# waited for).
#
#   bash bench/journal_costs.sh build/release/bench EARLIER/build/release/bench DIR [OPERATION...]
#   ROUNDS=11 CPU=6; OPERATION: ini rel doc extract append field unpack over dirty (all by default)
#
# over: a zip of 1,000 small members and the tree's package unpacked over the files of an earlier
# unpacking (package_bench desempaqueta ... sobre, which EARLIER's package_bench must have),
# against `cp -r` of the files over them followed by `sync`; dirty: a zip of 10 members (500 KB)
# unpacked over an earlier unpacking while another program has left 1 GiB unwritten on the same
# file system (`dd` into a new file without a flush, after the `sync` before each run), against the
# same `cp -r`.
#
# DIR must be on a disk (not tmpfs): the data are written there once (the layers by
# selection_extract_bench --layer, the table by dbf_add_field prepara, the tree and its package by
# package_bench prepara, the two zips by Python's zipfile) and kept for later calls.
set -euo pipefail
NEW=$(realpath "$1")
OLD=$(realpath "$2")
DIR=$(realpath -m "$3")
shift 3
OPERATIONS=${*:-ini rel doc extract append field unpack over dirty}
ROUNDS=${ROUNDS:-11}
CPU=${CPU:-6}
SHIM=$NEW/libkx_no_flush.so
mkdir -p "$DIR"
WORK=$(mktemp -d "$DIR/run.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
[ "$(stat -f -c %T "$DIR")" != tmpfs ] || { echo "$DIR is on tmpfs: flushes cost nothing there" >&2; exit 2; }

# "wall processor" seconds of one command on the pinned core: the wall time from its start to its
# end, the processor time (user + system, its children's included) as the system counts it for
# the finished child; to the microsecond (/usr/bin/time gives hundredths).
measure() {
    taskset -c "$CPU" /usr/bin/python3 -c '
import os, sys, time
with open(sys.argv[1], "wb") as out:
    t = time.monotonic()
    p = os.posix_spawnp(sys.argv[2], sys.argv[2:], os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1), (os.POSIX_SPAWN_DUP2, out.fileno(), 2)])
    _, status, ru = os.wait4(p, 0)
    wall = time.monotonic() - t
print("%.6f %.6f" % (wall, ru.ru_utime + ru.ru_stime))
sys.exit(os.waitstatus_to_exitcode(status) != 0)' "$WORK/out" "$@" || {
        echo "failed: $*" >&2
        cat "$WORK/out" >&2
    }
}
# "median (min-max)" of the numbers read
summary() { sort -g | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.4f (%.4f-%.4f)", m, v[1], v[NR]}'; }
# flushes of one run: "N fsync, N fdatasync, ..."
flushes() {
    strace -f -o "$WORK/strace" -e trace=fsync,fdatasync,syncfs,sync,sync_file_range "$@" >/dev/null 2>&1 || true
    for c in fsync fdatasync syncfs sync sync_file_range; do
        printf '%s %s, ' "$(grep -c "^[0-9]* *$c(" "$WORK/strace" || true)" "$c"
    done
}

# run NAME: the arrays LABELS, PREPS (run before each run, outside the timing) and CMDS (the
# timed command, words of one string) give the commands, the first the reference; LOAD, when set,
# runs after the `sync` that follows the preparation, just before each timed run.
run() {
    local name=$1 n=${#LABELS[@]} i r o
    echo "== $name, $ROUNDS rounds on core $CPU, $(date -u '+%Y-%m-%d %H:%M') UTC, load: $(cut -d' ' -f1-3 /proc/loadavg)"
    for ((i = 0; i < n; i++)); do : >"$WORK/t.$i"; done
    for ((r = 0; r <= ROUNDS; r++)); do
        for ((i = 0; i < n; i++)); do
            eval "${PREPS[$i]}"
            sync
            eval "${LOAD:-:}"
            ROUND=$r
            eval "o=\$(measure ${CMDS[$i]})"
            ((r == 0)) || echo "$o" >>"$WORK/t.$i"
        done
    done
    echo "   load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
    for ((i = 0; i < n; i++)); do
        echo "   ${LABELS[$i]}: wall $(cut -d' ' -f1 "$WORK/t.$i" | summary), processor $(cut -d' ' -f2 "$WORK/t.$i" | summary)"
    done
    for ((i = 1; i < n; i++)); do
        echo "   ${LABELS[0]} / ${LABELS[$i]} pair by pair: wall $(paste -d' ' "$WORK/t.0" "$WORK/t.$i" | awk '{print $1 / $3}' | summary)," \
            "processor $(paste -d' ' "$WORK/t.0" "$WORK/t.$i" | awk '{print $2 / $4}' | summary)"
    done
    for ((i = 0; i < n; i++)); do
        eval "${PREPS[$i]}"
        ROUND=x
        eval "echo \"   flushes, ${LABELS[$i]}: \$(flushes ${CMDS[$i]})\""
    done
    unset LOAD
}

# The small write-backs: each build its own copy of the file; a new value every run.
writeback() {
    local kind=$1 file
    case $kind in
    ini) file=settings.ini; printf '[KeraXon]\r\nValor=0\r\nAltre=1\r\n' >"$WORK/$file" ;;
    rel) file=capaP.rel; printf '[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=arcs0.arc\r\n' >"$WORK/$file" ;;
    doc) file=capa.doc; printf 'file title  : 0\r\ndata type   : byte\r\ncolumns     : 10\r\nrows        : 10\r\n' >"$WORK/$file" ;;
    esac
    for s in new old flushless; do mkdir -p "$WORK/$kind.$s" && cp "$WORK/$file" "$WORK/$kind.$s/"; done
    LABELS=(new old flushless)
    PREPS=(: : :)
    CMDS=("$NEW/write_back $kind $WORK/$kind.new/$file v\$ROUND"
        "$OLD/write_back $kind $WORK/$kind.old/$file v\$ROUND"
        "env LD_PRELOAD=$SHIM $NEW/write_back $kind $WORK/$kind.flushless/$file v\$ROUND")
    run "write-back of a key ($kind)"
}

layers() {
    [ -e "$DIR/layers/squares400000/capa.pol" ] || "$NEW/selection_extract_bench" --layer squares 400000 "$DIR/layers/squares400000" >/dev/null
    for s in new old flushless; do
        rm -rf "$WORK/ex.$s" && mkdir -p "$WORK/ex.$s" && cp "$DIR"/layers/squares400000/capa* "$WORK/ex.$s/"
    done
}

# An extract replacing the earlier one (option 4), a tenth of 4 x 10^5 squares.
extract() {
    layers
    LABELS=(new old flushless)
    PREPS=(: : :)
    CMDS=("$NEW/extract_selection $WORK/ex.new/capa.pol $WORK/ex.new/extracte.pol ID 40000 4"
        "$OLD/extract_selection $WORK/ex.old/capa.pol $WORK/ex.old/extracte.pol ID 40000 4"
        "env LD_PRELOAD=$SHIM $NEW/extract_selection $WORK/ex.flushless/capa.pol $WORK/ex.flushless/extracte.pol ID 40000 4")
    run "extract replacing the earlier layer (ID < 40000 of 400000 squares)"
}

# The append of ID < 40000 to the extract of ID < 20000, put back before every run.
append() {
    layers
    for s in new old flushless; do
        local b=$NEW
        [ $s = old ] && b=$OLD
        "$b/extract_selection" "$WORK/ex.$s/capa.pol" "$WORK/ex.$s/extracte.pol" ID 20000 4 >/dev/null
        mkdir -p "$WORK/ex.$s/base" && cp "$WORK/ex.$s"/extracte* "$WORK/ex.$s/base/"
    done
    LABELS=(new old flushless)
    PREPS=("rm -f $WORK/ex.new/extracte*; cp $WORK/ex.new/base/* $WORK/ex.new/"
        "rm -f $WORK/ex.old/extracte*; cp $WORK/ex.old/base/* $WORK/ex.old/"
        "rm -f $WORK/ex.flushless/extracte*; cp $WORK/ex.flushless/base/* $WORK/ex.flushless/")
    CMDS=("$NEW/extract_selection $WORK/ex.new/capa.pol $WORK/ex.new/extracte.pol ID 40000"
        "$OLD/extract_selection $WORK/ex.old/capa.pol $WORK/ex.old/extracte.pol ID 40000"
        "env LD_PRELOAD=$SHIM $NEW/extract_selection $WORK/ex.flushless/capa.pol $WORK/ex.flushless/extracte.pol ID 40000")
    run "append (ID < 40000 to the extract of ID < 20000, of 400000 squares)"
}

# A numeric field added to a table of 10^6 records, the table put back before every run.
field() {
    [ -e "$DIR/table/taula.dbf" ] || { mkdir -p "$DIR/table" && "$NEW/dbf_add_field" prepara "$DIR/table/taula.dbf" 1000000; }
    for s in new old flushless; do mkdir -p "$WORK/tb.$s"; done
    LABELS=(new old flushless)
    PREPS=("rm -rf $WORK/tb.new/*; cp $DIR/table/* $WORK/tb.new/"
        "rm -rf $WORK/tb.old/*; cp $DIR/table/* $WORK/tb.old/"
        "rm -rf $WORK/tb.flushless/*; cp $DIR/table/* $WORK/tb.flushless/")
    CMDS=("$NEW/dbf_add_field $WORK/tb.new/taula.dbf NOU"
        "$OLD/dbf_add_field $WORK/tb.old/taula.dbf NOU"
        "env LD_PRELOAD=$SHIM $NEW/dbf_add_field $WORK/tb.flushless/taula.dbf NOU")
    run "field added to a table of 10^6 records"
}

# The package of the program tree (9,900 members) unpacked, against `cp -r` of the tree and `sync`
# (and the earlier build's unpacking, which flushed nothing, alone and followed by `sync`).
unpack() {
    [ -e "$DIR/package/arbre.kxz" ] || "$NEW/package_bench" prepara "$DIR/package" >/dev/null
    local pkg src
    pkg=$(find "$DIR/package" -name arbre.kxz | head -1)
    src=$(dirname "$pkg")/arbre_font
    LABELS=(new "cp -r + sync" old "old + sync" flushless)
    PREPS=("rm -rf $WORK/u.new" "rm -rf $WORK/u.cp" "rm -rf $WORK/u.old" "rm -rf $WORK/u.olds" "rm -rf $WORK/u.flushless")
    CMDS=("$NEW/kxz_unpack $pkg $WORK/u.new"
        "sh -c 'cp -r $src $WORK/u.cp && sync'"
        "$OLD/kxz_unpack $pkg $WORK/u.old"
        "sh -c '$OLD/kxz_unpack $pkg $WORK/u.olds && sync'"
        "env LD_PRELOAD=$SHIM $NEW/kxz_unpack $pkg $WORK/u.flushless")
    run "unpacking of the program tree"
    diff -r "$src" "$WORK/u.new" >/dev/null && echo "   unpacked tree equal to its source" || echo "   unpacked tree DIFFERS from its source"
}

# The zips of `over` and `dirty`: N members of SIZE bytes (text, or random bytes with "random") in
# FOLDERS folders, their files beside them in NAME_font.
zips() {
    [ -e "$DIR/zips/z1000.zip" ] && [ -e "$DIR/zips/p10.zip" ] && return
    mkdir -p "$DIR/zips"
    /usr/bin/python3 - "$DIR/zips" <<'PY'
import os, random, sys, zipfile
random.seed(7)
def make(name, n, folders, data):
    src = os.path.join(sys.argv[1], name + "_font")
    with zipfile.ZipFile(os.path.join(sys.argv[1], name + ".zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(n):
            rel = "d%02d/m%04d.dat" % (i % folders, i)
            os.makedirs(os.path.join(src, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(src, rel), "wb") as f:
                f.write(data(i))
            z.write(os.path.join(src, rel), rel)
make("z1000", 1000, 10, lambda i: (("member %d\n" % i) * 3).encode())
make("p10", 10, 2, lambda i: random.randbytes(50 * 1024))
PY
}

# PKG unpacked over an earlier unpacking of it (each build its own), against `cp -r` of SRC over the
# files of an earlier copy followed by `sync`.
over_one() {
    local name=$1 pkg=$2 src=$3
    for s in new old; do
        local b=$NEW
        [ $s = old ] && b=$OLD
        rm -rf "$WORK/o.$s" && "$b/package_bench" desempaqueta "$pkg" "$WORK/o.$s" >/dev/null
    done
    rm -rf "$WORK/o.cp" && cp -r "$src" "$WORK/o.cp"
    LABELS=(new "cp -r + sync" old)
    PREPS=(: : :)
    CMDS=("$NEW/package_bench desempaqueta $pkg $WORK/o.new sobre"
        "sh -c 'cp -r $src/. $WORK/o.cp && sync'"
        "$OLD/package_bench desempaqueta $pkg $WORK/o.old sobre")
    run "$name"
    diff -r "$src" "$WORK/o.new" >/dev/null && echo "   unpacked tree equal to its source" || echo "   unpacked tree DIFFERS from its source"
}

over() {
    zips
    [ -e "$DIR/package/arbre.kxz" ] || "$NEW/package_bench" prepara "$DIR/package" >/dev/null
    local pkg
    pkg=$(find "$DIR/package" -name arbre.kxz | head -1)
    over_one "unpacking of 1,000 small members (zip) over an earlier unpacking" "$DIR/zips/z1000.zip" "$DIR/zips/z1000_font"
    over_one "unpacking of the program tree (9,900 members) over an earlier unpacking" "$pkg" "$(dirname "$pkg")/arbre_font"
    rm -rf "$WORK/o.new" "$WORK/o.old" "$WORK/o.cp"
}

# 10 members over an earlier unpacking, while another program has 1 GiB unwritten on the file system.
dirty() {
    zips
    # A new file each time: ext4 writes a file rewritten over its old blocks out as it is closed.
    LOAD="rm -f $WORK/big && dd if=/dev/zero of=$WORK/big bs=1M count=1024 status=none"
    over_one "unpacking of 10 members (500 KB) over an earlier unpacking, 1 GiB of another program unwritten" \
        "$DIR/zips/p10.zip" "$DIR/zips/p10_font"
    rm -f "$WORK/big"
}

echo "machine: $(nproc) cores; $DIR on $(findmnt -n -o SOURCE,FSTYPE --target "$DIR")"
for op in $OPERATIONS; do
    case $op in
    ini | rel | doc) writeback "$op" ;;
    extract | append | field | unpack | over | dirty) "$op" ;;
    *) echo "unknown operation $op" >&2 ;;
    esac
done
