#!/usr/bin/env bash
# Starts the built door in local mode in an 80x25 tmux pane, measures the
# time until the question is on the screen, leaves it waiting there for
# 10 seconds and reports the CPU time it used while waiting.
#   bench/door_idle.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
door=$(realpath "$build/door/ws41")
dir=$(mktemp -d /tmp/ws41-idle-XXXXXX)
socket=ws41-idle-$$
trap 'tmux -L $socket kill-server 2>/dev/null; rm -rf "$dir"' EXIT
cp examples/bbs/* "$dir/"
# Nanoseconds the process has spent on a CPU.
cpu() { awk '{print $1}' "/proc/$1/schedstat"; }

start=$(date +%s%N)
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$dir" "exec $door WS41.CFG LOCAL"
until tmux -L "$socket" capture-pane -p | grep -q "Do you wish to change"; do sleep 0.001; done
shown=$(date +%s%N)
pid=$(tmux -L "$socket" display-message -p '#{pane_pid}')
before=$(cpu "$pid")
sleep 10
after=$(cpu "$pid")
echo "start to question on screen: $(( (shown - start) / 1000000 )) ms (includes tmux start and polling)"
echo "CPU used while waiting 10 s: $(awk -v d=$((after - before)) 'BEGIN { printf "%.4f s", d / 1e9 }')"
echo "CPU used from start to the end of the wait: $(awk -v d="$after" 'BEGIN { printf "%.4f s", d / 1e9 }')"
