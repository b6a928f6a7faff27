#!/bin/sh
# Screenshots the text-mode demonstration under a virtual X server and checks
# that frames and labels are where its cells say. Needs Xvfb, xdotool and
# ImageMagick's import. Usage: scripts/textui-screenshot-check.sh [BUILD] [DISPLAY]
set -e
BUILD=${1:-build}
DISP=${2:-:66}
OUT=$(mktemp -d)
Xvfb "$DISP" -screen 0 1024x768x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB; rm -rf "$OUT"' EXIT
sleep 1
TEXTSCREEN_FONT=normal DISPLAY=$DISP "$BUILD/tools/qel-textui-demo" --frames 20 --cells "$OUT/cells" &
DEMO=$!
sleep 1.5
GEOMETRY=$(DISPLAY=$DISP xdotool search --name "QEL" getwindowgeometry --shell | grep -E '^(X|Y)=' | tr '\n' ' ')
eval "$GEOMETRY"
DISPLAY=$DISP import -window root "$OUT/shot.png"
wait $DEMO
cp "$OUT/shot.png" "${SHOT_COPY:-/dev/null}" 2>/dev/null || true
"$BUILD/tools/qel-textui-shotcheck" "$OUT/shot.png" "$OUT/cells" "$X" "$Y"
