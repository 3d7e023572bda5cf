#!/usr/bin/env bash
# Starts the window on a virtual display with the accessibility bus and reads
# it through AT-SPI: at 1920x1080 every tab's names (check_tab_names.py) and
# the layout with all tab names in view, at 1366x768 the layout
# (check_layout.py). Exits 77 (skipped) when the virtual display, the
# accessibility bus or pyatspi is not installed.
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

# On a screen of SIZE, the window started afresh; each check script given
# with its arguments, separated by "--", reads it.
on_screen() {
  local size=$1 work display_file status=0
  shift
  work=$(mktemp -d)
  display_file=$work/display
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$display_file" 2>/dev/null &
  local xvfb=$!
  for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.05; done
  # The window runs in a folder of its own (it starts its error log there),
  # with settings of its own: the first start, at the size of the screen.
  (cd "$work" && DISPLAY=":$(cat "$display_file")" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 exec "$app") >"$work/app.log" 2>&1 &
  local window=$!
  local args=()
  for arg in "$@" --; do
    if [[ $arg == -- ]]; then
      echo "$size: ${args[0]}"
      "$python" "$here/${args[0]}" "$(basename "$app")" "${args[@]:1}" || status=1
      args=()
    else
      args+=("$arg")
    fi
  done
  kill "$window" "$xvfb" 2>/dev/null
  wait "$window" "$xvfb" 2>/dev/null
  rm -rf "$work"
  return $status
}

inner() {
  set -u
  "$launcher" --launch-immediately >/dev/null 2>&1 &
  local bus=$! status=0
  # The accessibility bus must be up before the window and the reader look for it.
  for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true" && break
    sleep 0.05
  done
  on_screen 1920x1080 check_tab_names.py -- check_layout.py --all-names || status=1
  on_screen 1366x768 check_layout.py || status=1
  kill "$bus" 2>/dev/null
  wait "$bus" 2>/dev/null
  return $status
}
export -f inner on_screen
export app here python launcher
exec dbus-run-session -- bash -c inner 2> >(grep -v "Failed to set fd limit" >&2)
