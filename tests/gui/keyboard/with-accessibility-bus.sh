#!/bin/sh
# Runs one test program with the desktop's accessibility tree switched on for
# it alone: a session bus of its own, the accessibility bus beside it, and
# GTK's bridge to that bus enabled. (The rest of the suite runs with the
# bridge off, NO_AT_BRIDGE=1 GTK_A11Y=none, and no session bus at all.)
set -eu
unset NO_AT_BRIDGE GTK_A11Y
# Buses and their sockets stay inside a folder of this run.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  "$@"
  status=$?
  kill "$launcher" 2>/dev/null
  wait "$launcher" 2>/dev/null
  exit $status' sh "$@"
