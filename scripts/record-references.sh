#!/bin/sh
# Records the fixed references of tests/data/reference again with the program
# as it is built now, and prints what changed: the demos and their per-tic
# world digests (the first tic that moved), and the render checksums (the
# cases that moved). Never run by a build or a test; run it by hand after a
# change that is meant to move play or pictures, and review what it prints.
#
# Usage: record-references.sh [--freeze] [--network] [BUILD]
#   --freeze   also takes the levels and art again from the IWAD generator
#              (every reference then moves with the generator's levels)
#   --network  also records the network deathmatch again (about 75 seconds)
#   BUILD     the build folder (default: build)
set -eu
freeze=0
network=0
while [ $# -gt 0 ]; do
    case $1 in
    --freeze) freeze=1 ;;
    --network) network=1 ;;
    *) break ;;
    esac
    shift
done
build=${1:-build}
ref=$(dirname "$0")/../tests/data/reference
tools=$build/tools
for tool in qel-demorec qel-references qel-iwadgen qel-netpeer qel-vorn; do
    if [ ! -x "$tools/$tool" ] && [ ! -x "$build/$tool" ]; then
        echo "record-references: $tool is not built in $build" >&2
        exit 1
    fi
done
iwad=$build/qel.wad
work=$(mktemp -d "${TMPDIR:-/tmp}/qel-references.XXXXXX")
net_pids=""   # the network game's programs, stopped if the script ends early
trap 'kill -TERM $net_pids 2>/dev/null; rm -rf "$work"' EXIT

if [ $freeze = 1 ]; then
    "$tools/qel-iwadgen" --first-game "$work/first.wad" >/dev/null
    "$tools/qel-references" freeze "$iwad" "$work/first.wad" "$work/frozen.wad.gz"
    if cmp -s "$work/frozen.wad.gz" "$ref/frozen.wad.gz"; then
        echo "frozen.wad.gz: unchanged"
    else
        echo "frozen.wad.gz: the levels or art changed"
        cp "$work/frozen.wad.gz" "$ref/frozen.wad.gz"
    fi
fi
gzip -dc "$ref/frozen.wad.gz" >"$work/frozen.wad"

# The first line of two digest files (gzip) that differs: "" when none does.
first_change() {
    if [ ! -f "$2" ]; then
        echo "new"
        return
    fi
    gzip -dc "$1" >"$work/new.txt"
    gzip -dc "$2" >"$work/old.txt"
    cmp "$work/new.txt" "$work/old.txt" >"$work/cmp.txt" 2>&1 || true
    if [ ! -s "$work/cmp.txt" ]; then
        echo ""
        return
    fi
    awk 'FNR == NR { a[FNR] = $0; n = FNR; next }
         !(FNR in a) { print "now " n " tics, was more"; done = 1; exit }
         a[FNR] != $0 { print "from tic " FNR ": was " $0 ", now " a[FNR]; done = 1; exit }
         END { if (!done) print "now " n " tics, was " FNR }' "$work/new.txt" "$work/old.txt"
}

# name, map, tics, qel-demorec options
record() {
    name=$1 map=$2 tics=$3
    shift 3
    "$tools/qel-demorec" "$@" --fields "$work/$name.txt.gz" -file "$work/frozen.wad" "$iwad" \
        "$work/$name.lmp" "$map" "$tics" >"$work/$name.out" 2>&1 || { cat "$work/$name.out" >&2; exit 1; }
    change=$(first_change "$work/$name.txt.gz" "$ref/$name.txt.gz")
    if [ -z "$change" ] && cmp -s "$work/$name.lmp" "$ref/$name.lmp"; then
        echo "$name: unchanged"
        return
    fi
    echo "$name: ${change:-the same world, other commands}"
    grep "long walk" "$work/$name.out" || true
    cp "$work/$name.lmp" "$work/$name.txt.gz" "$ref/"
}

record rmap04 4 700
record rmap05 5 700
record re1m4 4 700 --first-game
record re1m5 5 700 --first-game
record rlong 1 10500 --long

# A deathmatch on 127.0.0.1 under the altdeath rules with a one-minute level
# timer: a dedicated server of the game program, four scripted players
# (qel-netpeer -game: the game program with a player of its own at the controls,
# which runs, aims, fires and comes back after a death) and a watching game
# program that records. The players leave after quit_tic game tics, some way
# into the intermission; seeing them go, the recorder finishes its demo, so the
# demo always holds quit_tic tics. The players act on the world as their
# clocks find it, so each recording differs; its digests come from playing it
# back over the frozen data.
record_net() {
    quit_tic=2380
    port=$((20000 + $$ % 20000))
    net=$work/net
    mkdir -p "$net"
    game="-iwad $iwad -file $work/frozen.wad -nogui -nosound"
    # no window, no sound, and the programs' own files kept in the scratch folder
    run="env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$net"
    $run "$build/qel-vorn" -dedicated -port $port >"$net/server.out" 2>&1 &
    server=$!
    net_pids=$server
    sleep 1
    players=""
    for n in 1 2 3 4; do
        $run "$tools/qel-netpeer" -game $game -config "$net/p$n.cfg" -connect 127.0.0.1:$port -nodes 5 \
            -shorttics -deathmatch -altdeath -warp 1 -skill 4 -timer 1 -quitafter $quit_tic \
            >"$net/p$n.out" 2>&1 &
        players="$players $!"
    done
    net_pids="$net_pids $players"
    # the watcher joins once a player has set the server's game (the server
    # refuses a watcher before that); the first player launches once it is in
    waited=0
    until grep -q "D_InitNetGame: Connected" "$net"/p*.out; do
        if [ $waited -ge 60 ]; then
            cat "$net/p1.out" >&2
            echo "record-references: no player joined the network game" >&2
            exit 1
        fi
        sleep 1
        waited=$((waited + 1))
    done
    $run "$build/qel-vorn" $game -config "$net/rec.cfg" -connect 127.0.0.1:$port -drone -record "$work/rnetdm" \
        >"$net/rec.out" 2>&1 &
    recorder=$!
    net_pids="$net_pids $recorder"
    # a game that stalls is stopped after three minutes
    waited=0
    while kill -0 $recorder 2>/dev/null && [ $waited -lt 180 ]; do
        sleep 1
        waited=$((waited + 1))
    done
    for pid in $recorder $players; do
        kill -TERM $pid 2>/dev/null || true
        wait $pid || true
    done
    kill -TERM $server
    wait $server || true
    net_pids=""
    tics=0
    if [ -f "$work/rnetdm.lmp" ]; then
        tics=$((($(wc -c <"$work/rnetdm.lmp") - 14) / 16))
    fi
    if [ $tics != $quit_tic ] || grep -q "consistency failure" "$net"/*.out; then
        cat "$net/rec.out" "$net/p1.out" >&2
        echo "record-references: the network game did not record (${tics} tics)" >&2
        exit 1
    fi
    "$tools/qel-references" digests "$iwad" "$work/frozen.wad" "$work/rnetdm.lmp" "$work/rnetdm.txt.gz" >/dev/null
    change=$(first_change "$work/rnetdm.txt.gz" "$ref/rnetdm.txt.gz")
    echo "rnetdm: ${change:-unchanged}"
    cp "$work/rnetdm.lmp" "$work/rnetdm.txt.gz" "$ref/"
}
if [ $network = 1 ]; then
    record_net
fi

"$tools/qel-references" render "$iwad" "$ref/frozen.wad.gz" "$ref/render-checksums.txt"
