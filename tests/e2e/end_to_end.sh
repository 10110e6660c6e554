#!/usr/bin/env bash
# Starts the real program under Xvfb, finds its window by its caption, takes a screenshot,
# presses "退出" and checks that the program ended and removed its database file.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" PROGRAM="$program" SHOT="$PWD/end_to_end_window.png"
unset QT_QPA_PLATFORM

xvfb-run -a -s "-screen 0 1024x768x24" bash -euo pipefail -c '
    "$PROGRAM" & pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "^Ombrelin大全$" | head -n 1)
    sleep 1
    import -window root "$SHOT"
    colours=$(convert "$SHOT" -format %k info:)
    [ "$colours" -gt 200 ] || { echo "the screenshot looks blank ($colours colours)"; exit 1; }
    [ -f "$XDG_RUNTIME_DIR/_.dll" ] || { echo "no database file while running"; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # "退出" stands at 464,558 (75 x 25) in the window.
    xdotool mousemove $((X + 500)) $((Y + 570)) click 1
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then echo "the program did not end"; kill $pid; exit 1; fi
    wait $pid
    [ ! -e "$XDG_RUNTIME_DIR/_.dll" ] || { echo "the database file was left behind"; exit 1; }
    echo "window found, screenshot taken, closed by 退出, file removed"
'
