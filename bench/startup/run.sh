#!/usr/bin/env bash
# Start-up benchmark: time from process start until the main window is shown,
# and peak memory (VmHWM), for the client with 10 and with 10 000 favourites
# and for a minimal wxWidgets frame, run alternately in one go; prints the
# medians and the client/minimal ratios.
#   bench/startup/run.sh [BUILD_DIR] [RUNS]     (default: build, 15 runs each)
# Needs the built TolvaneStandaloneClient and tolvane-bench-minimal-frame,
# xdotool, and a display (an Xvfb of its own is started when DISPLAY is unset).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-15}
client="$build/bin/TolvaneStandaloneClient"
minimal="$build/bin/tolvane-bench-minimal-frame"
for b in "$client" "$minimal"; do
  [ -x "$b" ] || { echo "missing $b (build the targets TolvaneStandaloneClient and tolvane-bench-minimal-frame)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  mkfifo "$work/fifo"
  # -noreset: by default the server resets whenever its last client leaves;
  # the first xdotool poll, ending before the program has connected, would
  # make the program meet a resetting server ("Unable to initialize GTK+").
  Xvfb -displayfd 5 -noreset -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 5>"$work/fifo" 2>/dev/null &
  xvfb_pid=$!
  read -r -t 20 num < "$work/fifo" || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$num"
fi
# Measure only once the display answers a client of its own.
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
xdpyinfo >/dev/null 2>&1 || { echo "the display $DISPLAY does not answer" >&2; exit 1; }
export NO_AT_BRIDGE=1 GTK_A11Y=none

# A settings folder whose file holds N favourites (and a full history).
seed() {
  local dir="$work/appdata$1"
  mkdir -p "$dir/Tolvane/Standalone"
  awk -v n="$1" 'BEGIN {
    printf "Favorites=";
    for (i = 0; i < n; i++) printf "%shttp://site%d.example/path/page", (i ? "|" : ""), i;
    printf "\r\nHistories=";
    for (i = 0; i < 100; i++) printf "%shttp://recent%d.example/", (i ? "|" : ""), i;
    printf "\r\n";
  }' > "$dir/Tolvane/Standalone/TolvaneStandaloneClient.ini"
}
counts="10 10000"
for n in $counts; do seed "$n"; done

# One run: prints "<milliseconds to a visible window> <VmHWM kB>".
measure() {
  local program=$1 title=$2 appdata=${3:-$work/appdata10} start end pid hwm
  start=$(date +%s%N)
  APPDATA="$appdata" "$program" >/dev/null 2>>"$work/stderr" &
  pid=$!
  until xdotool search --onlyvisible --pid "$pid" --name "$title" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "$program ended before showing its window:" >&2; cat "$work/stderr" >&2; exit 1; }
    sleep 0.005
  done
  end=$(date +%s%N)
  # Let the first paint settle so the peak includes it.
  sleep 0.3
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(( (end - start) / 1000000 )) $hwm"
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

: > "$work/minimal"
for n in $counts; do : > "$work/client$n"; done
measure "$client" "Tolvane Windows Client" >/dev/null   # warm the file cache for both
measure "$minimal" "Minimal Frame" >/dev/null
for _ in $(seq "$runs"); do
  for n in $counts; do measure "$client" "Tolvane Windows Client" "$work/appdata$n" >> "$work/client$n"; done
  measure "$minimal" "Minimal Frame" >> "$work/minimal"
done

mt=$(cut -d' ' -f1 "$work/minimal" | median); mm=$(cut -d' ' -f2 "$work/minimal" | median)
printf '%-26s %12s %12s %12s %12s\n' "" "shown (ms)" "VmHWM (kB)" "ratio" "paired"
for n in $counts; do
  ct=$(cut -d' ' -f1 "$work/client$n" | median); cm=$(cut -d' ' -f2 "$work/client$n" | median)
  # The machine's speed drifts between rounds: each round's client run is also
  # set against the minimal frame of the same round, and those ratios' median shown.
  paired=$(paste -d' ' "$work/client$n" "$work/minimal" | awk '{print $1/$3}' | median)
  awk -v name="client, $n favourites" -v ct="$ct" -v mt="$mt" -v cm="$cm" -v mm="$mm" -v pr="$paired" \
    'BEGIN { printf "%-26s %12s %12s %6.2f %5.2f %12.2f\n", name, ct, cm, ct/mt, cm/mm, pr }'
done
printf '%-26s %12s %12s\n' "minimal frame" "$mt" "$mm"
echo "(median of $runs runs each; ratio = time and memory against the minimal frame, paired = median of"
echo " each round's time ratio; aims: <= 1.15 time and <= 1.25 memory with 10 favourites, <= 1.3 time with 10 000)"
