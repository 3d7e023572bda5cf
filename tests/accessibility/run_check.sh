#!/usr/bin/env bash
# Starts the window on a virtual display with the accessibility bus and reads
# every tab through AT-SPI (check_tab_names.py). Exits 77 (skipped) when the
# virtual display, the accessibility bus or pyatspi is not installed.
#
# Usage: run_check.sh PATH_TO_VELTARA
set -u
app=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[[ -x $launcher ]] || { echo "skipped: at-spi2-core is not installed"; exit 77; }
"$python" -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is not installed"; exit 77; }

inner() {
  set -u
  local work display_file
  work=$(mktemp -d)
  display_file=$work/display
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  local xvfb=$!
  for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.05; done
  export DISPLAY=":$(cat "$display_file")"
  "$launcher" --launch-immediately >/dev/null 2>&1 &
  local bus=$!
  # The accessibility bus must be up before the window and the reader look for it.
  for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true" && break
    sleep 0.05
  done
  # The window runs in a folder of its own (it starts its error log there).
  (cd "$work" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 exec "$app") \
    >"$work/app.log" 2>&1 &
  local window=$!
  "$python" "$here/check_tab_names.py" "$(basename "$app")"
  local status=$?
  kill "$window" "$bus" "$xvfb" 2>/dev/null
  wait "$window" "$bus" "$xvfb" 2>/dev/null
  rm -rf "$work"
  return $status
}
export -f inner
export app here python launcher
exec dbus-run-session -- bash -c inner 2> >(grep -v "Failed to set fd limit" >&2)
