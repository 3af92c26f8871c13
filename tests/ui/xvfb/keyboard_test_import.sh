#!/usr/bin/env bash
# The real program on a real X server: starts k48213 on a demo folder under Xvfb, finds its main
# window by caption, runs Test > Test Import All with the keyboard (Alt+T, then the arrow keys),
# and checks that the import ends in "Import was successful." with its write plan line, while the
# target's files are unchanged;
# then File > Exit (Alt+F, X) must end the program at once.
set -euo pipefail

bin="${K48213_BINARY_DIR:?K48213_BINARY_DIR is set by ctest}"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/test installs it)"; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid="" prog_pid=""
cleanup() {
  [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -d "$work/demo/log" ] && tail -n 20 "$work"/demo/log/*.log; exit 1; }

"$bin/fixtures/k48213-demo-data" "$work/demo" --days 1 --end 2026-01-02 --facilities 2 --variables 4 >/dev/null
# The demo's fixed dates without the date-range dialog, so the keys below reach the import.
sed -i 's|<HIDE_UI>FALSE</HIDE_UI>|<HIDE_UI>TRUE</HIDE_UI>|' "$work/demo/k48213.xml"
grep -q '<HIDE_UI>TRUE</HIDE_UI>' "$work/demo/k48213.xml" || fail "the demo configuration has no HIDE_UI setting"
( cd "$work/demo/target" && sha256sum ./*.sqlite ) >"$work/target.sum"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

K48213_HOME="$work/demo" QT_QPA_PLATFORM=xcb "$bin/k48213" >"$work/program.out" 2>&1 &
prog_pid=$!
win="$(timeout 30 xdotool search --sync --name '^K48213 .* - Interactive Mode$' | head -n1)" \
  || fail "no window with the interactive caption"
xdotool windowfocus --sync "$win"
sleep 0.5
# Test menu: Source Read Test is highlighted, then Test Connection, then Test Import All.
xdotool key alt+t
sleep 0.5
xdotool key Down Down Return

log=""
for _ in $(seq 600); do
  log="$(ls "$work"/demo/log/*_interactive.log 2>/dev/null | head -n1)"
  [ -n "$log" ] && grep -q "Import was successful\.\|Import terminated with error" "$log" && break
  sleep 0.2
done
[ -n "$log" ] || fail "the program wrote no log"
last="$(grep -E 'Import was successful\.|Import terminated with error' "$log" | tail -n1 | tr -d '\r' | sed 's/^[0-9:]* : //')"
[ "$last" = "Import was successful." ] || fail "the import ended with '$last'"
# A test import in the window keeps its write plan and says so after the outcome.
for _ in $(seq 50); do grep -q " : Write plan: .* slots: " "$log" && break; sleep 0.2; done
grep -q " : Write plan: .* slots: " "$log" || fail "the test import left no write plan line"
grep -q "Import started\." "$log" || fail "no import started"
grep -q " : Wrote " "$log" || fail "the test import read no value"
( cd "$work/demo/target" && sha256sum --quiet -c "$work/target.sum" ) || fail "the test import changed the target"

xdotool key alt+f
sleep 0.5
xdotool key x
for _ in $(seq 50); do kill -0 "$prog_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$prog_pid" 2>/dev/null; then fail "File > Exit did not end the program"; fi
wait "$prog_pid" || fail "the program ended with status $?"
prog_pid=""
echo "ok: Test Import All through the keyboard, target unchanged, Exit ended the program"
