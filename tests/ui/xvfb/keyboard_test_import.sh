#!/usr/bin/env bash
# The real program on a real X server with a window manager (openbox; without one no window gets
# the keyboard focus), driven only through the keyboard as an operator without a mouse would:
# - Test > Test Import All ends in "Import was successful." with its write plan line, and the
#   target's files are unchanged;
# - every menu command is opened by its access keys (the arrow keys where its caption has none) and
#   its window is found by caption, then closed with Escape; the two service windows on a machine
#   where systemd cannot be reached (a systemctl that says so) show why, then open;
# - Help (F1) from the modal Advanced Configuration dialog opens the help window on that dialog's
#   page, which takes keys (Alt+Home shows the contents) while the dialog is still open;
# - File > Import All writes, and File > Exit (Alt+F, X) ends the program at once.
set -euo pipefail

bin="${K48213_BINARY_DIR:?K48213_BINARY_DIR is set by ctest}"
src="${K48213_SOURCE_DIR:?K48213_SOURCE_DIR is set by ctest}"
for tool in Xvfb xdotool openbox; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/test installs it)"; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid="" wm_pid="" prog_pid=""
cleanup() {
  [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
log=""
fail() {
  echo "FAIL: $*"
  [ -n "$log" ] && [ -f "$log" ] && tail -n 20 "$log"
  echo "visible windows:"
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do echo "  $(xdotool getwindowname "$w" 2>/dev/null)"; done
  exit 1
}

"$bin/fixtures/k48213-demo-data" "$work/demo" --days 1 --end 2026-01-02 --facilities 2 --variables 4 >/dev/null
# The demo's fixed dates without the date-range dialog, so the keys below reach the import.
sed -i 's|<HIDE_UI>FALSE</HIDE_UI>|<HIDE_UI>TRUE</HIDE_UI>|' "$work/demo/k48213.xml"
grep -q '<HIDE_UI>TRUE</HIDE_UI>' "$work/demo/k48213.xml" || fail "the demo configuration has no HIDE_UI setting"
( cd "$work/demo/target" && sha256sum ./*.sqlite ) >"$work/target.sum"

# A machine whose systemd cannot be reached: systemctl answers as it does in a container.
mkdir -p "$work/nosystemd"
cat >"$work/nosystemd/systemctl" <<'EOF'
#!/bin/sh
echo "System has not been booted with systemd as init system (PID 1). Can't operate." >&2
echo "Failed to connect to bus: Host is down" >&2
exit 1
EOF
chmod +x "$work/nosystemd/systemctl"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" openbox --sm-disable \
  >"$work/openbox.log" 2>&1 &
wm_pid=$!
# openbox is up once it has put its check window on the root window.
for _ in $(seq 50); do xdotool search --name '^Openbox$' >/dev/null 2>&1 && break; sleep 0.1; done

K48213_HOME="$work/demo" QT_QPA_PLATFORM=xcb PATH="$work/nosystemd:$PATH" "$bin/k48213" \
  >"$work/program.out" 2>&1 &
prog_pid=$!
main="$(timeout 30 xdotool search --sync --onlyvisible --name '^K48213 .* - Interactive Mode$' | head -n1)" \
  || fail "no window with the interactive caption"

# Keys to the main window (its menus), as typed.
keys() {
  xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
  for k in "$@"; do xdotool key "$k"; sleep 0.15; done
}
# The visible window whose caption matches, waited for.
window() {
  local w
  w="$(timeout 15 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1)" || true
  [ -n "$w" ] || fail "no window '$1' after $2"
  echo "$w"
}
gone() {
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the window '$1' did not close ($2)"
}
# Activates the window and types keys into it.
type_into() {
  local w="$1"
  shift
  xdotool windowactivate --sync "$w" >/dev/null 2>&1 || fail "window $w cannot be activated"
  for k in "$@"; do xdotool key "$k"; sleep 0.15; done
}
# A menu command: keys, its window by caption, closed with Escape.
opens() {
  local what="$1" caption="$2"
  shift 2
  keys "$@"
  type_into "$(window "$caption" "$what")" Escape
  gone "$caption" "$what"
}
box='^Vesk_DRAQ_K48213_Interface$'
line_count() { grep -c "$1" "$log" 2>/dev/null || true; }

# Test menu: Source Read Test is highlighted, then Test Connection, then Test Import All.
keys alt+t Down Down Return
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

# Every window of the menus.
opens "Configuration > Connection to Vesk DRAQ" '^Connection To Vesk DRAQ$' alt+c c
opens "Configuration > Collector Configuration" '^Collector Configuration$' alt+c l
opens "Configuration > Source Configuration" '^Source Configuration$' alt+c s
opens "Configuration > Automated Import Configuration" '^Automated Import Configuration$' alt+c i
opens "Configuration > Save All Configuration" "$box" alt+c v
opens "Automated Import > Last Run Dates" '^Last Run Dates$' alt+a l
opens "Automated Import > Run History" '^Run History$' alt+a r
opens "Test > Source Read Test" '^Source Read Test$' alt+t s
opens "Test > Write Plan of the Last Test Import" '^Write Plan$' alt+t p
opens "Test > Test Import For Selected Variables" '^Pick Vesk DRAQ Variables to Import Into$' alt+t v
opens "File > Import For Selected Variables" '^Pick Vesk DRAQ Variables to Import Into$' alt+f v
opens "Support > release notes" '^Online Release Notes$' alt+s Return
opens "Support > updates" '^Check New Update Packages$' alt+s Down Return
opens "Help > About" '^About \.\.\.$' alt+h a

# Test Connection opens no window: its lines say how it went.
before="$(line_count 'Connection to Vesk DRAQ was established\.')"
keys alt+t Down Return
for _ in $(seq 50); do [ "$(line_count 'Connection to Vesk DRAQ was established\.')" -gt "$before" ] && break; sleep 0.2; done
[ "$(line_count 'Connection to Vesk DRAQ was established\.')" -gt "$before" ] || fail "Test Connection to Vesk DRAQ did not connect"

# Utilities: the file dialog; cancelled, the upload says it failed.
opens "Utilities > Upload definition file" '^Please Locate your new Definition File\.$' alt+u Return
type_into "$(window "$box" "the cancelled upload")" Return
gone "$box" "the upload's box"

# The service windows where systemd cannot be reached: each says why, then opens.
keys alt+a s
type_into "$(window "$box" "Status And Control without systemd")" Return
control="$(window '^NT Service Status and Control$' "Automated Import > Status And Control")"
# Its help page comes up over it (F1).
type_into "$control" F1
help="$(window '^K48213 collector - Service status and control$' "Help in Status And Control")"
type_into "$help" Escape
gone '^K48213 collector - Service status' "Escape in the help window"
type_into "$control" Escape
gone '^NT Service Status and Control$' "Escape in Status And Control"
keys alt+a a
type_into "$(window "$box" "Activity Log View without systemd")" Return
type_into "$(window "^NT Service Activity View for '" "Automated Import > Activity Log View")" Escape
gone "^NT Service Activity View for '" "Escape in the activity view"

# Help from a modal dialog: the help window takes keys while Advanced Configuration is open.
keys alt+c a
advanced="$(window '^Advanced Configuration$' "Configuration > Advanced Configuration")"
type_into "$advanced" F1
help="$(window '^K48213 collector - Advanced configuration$' "F1 in Advanced Configuration")"
type_into "$help" alt+Home
window '^K48213 collector - Contents$' "Alt+Home in the help window over Advanced Configuration" >/dev/null
xdotool search --onlyvisible --name '^Advanced Configuration$' >/dev/null || fail "Advanced Configuration closed"
type_into "$help" Escape
gone '^K48213 collector - Contents$' "Escape in the help window"
type_into "$advanced" Escape
gone '^Advanced Configuration$' "Escape in Advanced Configuration"

# The Help menu's pages, each in the help window by its title.
help_page() {
  local what="$1" topic="$2"
  shift 2
  local title
  title="$(sed -n 's:.*<title>\(.*\)</title>.*:\1:p' "$src/help/$topic.html")"
  opens "$what" "^${title}\$" "$@"
}
help_page "Help > Contents" 12036 alt+h c
help_page "Help > Chapters > Step-by-step" 12069 alt+h p Return
help_page "Help > Chapters > Introduction" 8B4Q4N alt+h p Down Return
help_page "Help > Chapters > How To's" 8P4G3F alt+h p Down Down Return
help_page "Help > Chapters > Main Menu" 7G6Q5A alt+h p Down Down Down Return
help_page "Help > Chapters > Release Notes > Interface" 12067 alt+h p Down Down Down Down Right Return
help_page "Help > Chapters > Release Notes > Type" 12068 alt+h p Down Down Down Down Right Down Return
help_page "Help > Chapters > Release Notes > Platform" 12033 alt+h p Down Down Down Down Right Down Down Return
help_page "Help > Chapters > Interface Specific Topics" 6D2A1H alt+h p Down Down Down Down Down Return

# File > Import All: a real import over the fixed dates.
before="$(line_count 'Import was successful\.')"
keys alt+f a
for _ in $(seq 600); do [ "$(line_count 'Import was successful\.')" -gt "$before" ] && break; sleep 0.2; done
[ "$(line_count 'Import was successful\.')" -gt "$before" ] || fail "File > Import All did not succeed"
( cd "$work/demo/target" && sha256sum --quiet -c "$work/target.sum" >/dev/null 2>&1 ) \
  && fail "File > Import All wrote nothing"

keys alt+f x
for _ in $(seq 50); do kill -0 "$prog_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$prog_pid" 2>/dev/null; then fail "File > Exit did not end the program"; fi
wait "$prog_pid" || fail "the program ended with status $?"
prog_pid=""
echo "ok: every menu command through the keyboard under a window manager, help over a modal dialog," \
  "the service windows without systemd, the test import left the target unchanged"
