#!/usr/bin/env bash
# 200 doors in one directory, each with its caller on a pty of its own, all
# waiting at the question: the CPU they use together over 10 seconds.
#   bench/stress_idle_nodes.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ulimit -n 4096 2>/dev/null || true
"$build/bench/stress_door_bench" nodes | awk -F'\t' '{ printf "%s: %s %s (%s)\n", $1, $2, $3, $4 }'
