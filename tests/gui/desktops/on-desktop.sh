#!/usr/bin/env bash
# Runs one test program on a desktop of its own, as users have them:
#   on-desktop.sh plain   [SCREEN] -- PROGRAM ARGS...   a bare X server
#   on-desktop.sh openbox [SCREEN] -- PROGRAM ARGS...   an X server with a window manager
#   on-desktop.sh wayland [SCREEN] -- PROGRAM ARGS...   GNOME's compositor (mutter, client-side
#                                                        decorations) nested in an X server
# SCREEN is WIDTHxHEIGHT (default 1280x1024). The program learns which desktop it runs on from
# TOLVANE_DESKTOP. A desktop that cannot be started fails the run; only a machine without the
# program at all is reported as a skip (status 77), loudly.
set -euo pipefail

mode="${1:?usage: on-desktop.sh plain|openbox|wayland [SCREEN] -- PROGRAM ARGS...}"
shift
screen="1280x1024"
if [ "${1:-}" != "--" ]; then
  screen="$1"
  shift
fi
[ "${1:-}" = "--" ] || { echo "on-desktop: missing -- before the program" >&2; exit 2; }
shift

need() {
  command -v "$1" >/dev/null && return 0
  echo "on-desktop: SKIPPED: $1 is not installed (scripts/setup installs it)" >&2
  exit 77
}
need Xvfb
case "$mode" in
  plain) ;;
  openbox) need openbox; need xprop ;;
  wayland) need mutter; need dbus-run-session ;;
  *) echo "on-desktop: unknown desktop $mode" >&2; exit 2 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-desktop.XXXXXX")
pids=()
session=""
cleanup() {
  local i child
  if [ -n "$session" ]; then
    # dbus-run-session ends its bus once its child ends, not on a signal of its own.
    for child in $(pgrep -P "$session" -x mutter || true); do kill "$child" 2>/dev/null || true; done
    for _ in $(seq 50); do kill -0 "$session" 2>/dev/null || break; sleep 0.1; done
  fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "on-desktop: $1" >&2
  [ -n "${2:-}" ] && [ -s "$2" ] && sed 's/^/  | /' "$2" >&2
  exit 1
}

mkfifo "$work/displayfd"
Xvfb -displayfd 5 -noreset -screen 0 "${screen}x24" -dpi 96 -nolisten tcp 5>"$work/displayfd" 2>"$work/xvfb.log" &
pids+=($!)
read -r -t 30 number <"$work/displayfd" || fail "Xvfb did not start" "$work/xvfb.log"
export DISPLAY=":$number"
# For a program that takes screenshots of the run, also under Wayland.
export TOLVANE_X_DISPLAY="$DISPLAY"
export NO_AT_BRIDGE=1 GTK_A11Y=none

# Waits up to 30 seconds for a condition while the process `pid` lives.
wait_until() {
  local pid="$1" what="$2" log="$3"
  shift 3
  for _ in $(seq 300); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || fail "$what ended before it was ready" "$log"
    sleep 0.1
  done
  fail "$what was not ready after 30 seconds" "$log"
}

case "$mode" in
  openbox)
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    wait_until "${pids[-1]}" openbox "$work/openbox.log" \
      sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
    ;;
  wayland)
    # Its own runtime folder: the compositor's socket and the session bus live there.
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    name="tolvane-test-$$"
    MUTTER_DEBUG_DUMMY_MODE_SPECS="$screen" \
      dbus-run-session -- mutter --nested --wayland --no-x11 --wayland-display="$name" \
      >"$work/mutter.log" 2>&1 &
    session=$!
    pids+=($!)
    wait_until "${pids[-1]}" mutter "$work/mutter.log" test -S "$XDG_RUNTIME_DIR/$name"
    # The client sees the compositor only, as in a Wayland-only session.
    unset DISPLAY
    export GDK_BACKEND=wayland WAYLAND_DISPLAY="$name"
    ;;
esac

export TOLVANE_DESKTOP="$mode"
status=0
"$@" || status=$?
exit "$status"
