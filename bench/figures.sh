#!/usr/bin/env bash
# Measures the door's figures as whole processes and prints them as a
# markdown table for the README, each with its goal.
#   bench/figures.sh [build-dir]
# Takes about two and a half minutes: a minute of a door held by XOFF (run beside the
# rest), 20 s of counting wake-ups, two 10-second idle measurements, a few
# thousand echoes, the kit's timed waits, the sysop console figures, the emulator over the shared corpus,
# 20 s of saves under load (the door, then C programs, in turns) and the end of a node waiting for a save.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench=$build/bench/stress_door_bench
emulator=$build/bench/emulator_bench
console=$build/bench/console_bench
saves=$build/bench/save_bench
for p in "$bench" "$emulator" "$console" "$saves" "$build/door/ws41" "$build/tools/ws41-console"; do
  [ -x "$p" ] || { echo "$p is not built: cmake --build $build" >&2; exit 1; }
done
ulimit -n 4096 2>/dev/null || true

declare -A value
held=$(mktemp)
trap 'rm -f "$held"' EXIT
"$bench" xoff > "$held" &
xoff=$!
while IFS=$'\t' read -r name figure unit what; do
  value[$name]="$figure $unit"
done < <("$bench" start memory writes wakes idle echo nodes waits)
while IFS=$'\t' read -r name figure unit what; do
  value[console_$name]="$figure $unit"
done < <("$console" idle writes echo)
while IFS=$'\t' read -r name figure unit what; do
  value[$name]="$figure $unit"
done < <("$saves" nodes hangup)
wait "$xoff"
while IFS=$'\t' read -r name figure unit what; do
  value[$name]="$figure $unit"
done < "$held"

throughput=$("$emulator" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/^BM_EmulateCorpus_median/ { for (i = 1; i <= NF; i++) if ($i ~ /^bytes_per_second=/) { sub("bytes_per_second=", "", $i); sub("/s", "", $i); sub(/[kMG]$/, " &B/s", $i); print $i } }')

cores=$(nproc)
cpu=$(awk -F: '/model name/ { sub(/^ +/, "", $2); print $2; exit }' /proc/cpuinfo)
echo "Measured on $cpu ($cores cores), $(date -u +%Y-%m-%d), with \`bench/figures.sh\`:"
echo
echo "| What | Figure | Goal | Command |"
echo "|---|---|---|---|"
echo "| Start to the question, on the caller's socket / pty | ${value[start_to_question_socket]} / ${value[start_to_question_pty]} (median of 50) | under 5 ms | \`$bench start\` |"
echo "| Peak memory of a whole call with a save (VmHWM), against the least C program in the door's place on the same pty | ${value[peak_memory]} against ${value[peak_memory_minimal_c]} (${value[peak_memory_ratio]}) | at most 1.5 times | \`$bench memory\` |"
echo "| write(2) calls from the start to the question (pty) | ${value[writes_to_question]% writes} | 1 | \`$bench writes\` |"
echo "| write(2) calls per \`EmitText\` (syscw per echoed key, pty) | ${value[writes_per_text]% writes} | 1 | \`$bench writes\` |"
echo "| Wake-ups of a door waiting at the question (context switches, 20 s) | ${value[wakes_per_second]} | none between minute ticks | \`$bench wakes\` |"
echo "| CPU used waiting at the question, one door, 10 s | ${value[idle_cpu]} | under 0.1% | \`$bench idle\` |"
echo "| CPU used by 200 doors waiting at the question together, 10 s | ${value[idle_nodes_cpu]} in all | under 0.2% | \`$bench nodes\` |"
echo "| Key to echo over a pty, median (99th percentile) | ${value[echo_median]} (${value[echo_p99]}) | 0.18 ms (0.38 ms) at most | \`$bench echo\` |"
echo "| The kit's timed waits: ESC in the menu, the hot key's pause, \`DetectAnsi\` unanswered | ${value[wait_escape]}, ${value[wait_hot_key]}, ${value[wait_detect_ansi]} (median of 5) | 0.6 s, 0.4 s, 2.1 s | \`$bench waits\` |"
echo "| A minute left, XOFF held: from the time limit to the door's end | ${value[xoff_limit_to_end]} | at once | \`$bench xoff\` |"
echo "| No console attached: wake-ups waiting at the question; write(2) calls per echoed key | ${value[console_idle_wakeups]}; ${value[console_writes_per_echo]} | as without the console's socket | \`$console idle writes\` |"
echo "| Key to echo with a sysop console attached, median (99th percentile) | ${value[console_echo_console_median]} (${value[console_echo_console_p99]}); without one ${value[console_echo_no_console_median]} (${value[console_echo_no_console_p99]}) | as without a console | \`$console echo\` |"
echo "| The same with an attached console that stopped reading | ${value[console_echo_stopped_console_median]} (${value[console_echo_stopped_console_p99]}) | as without a console | \`$console echo\` |"
echo "| Local screen emulator over the shared ANSI corpus | ${throughput} (one core) | — | \`$emulator --benchmark_repetitions=5 --benchmark_report_aggregates_only=true\` |"
echo "| Saves a second, 50 nodes at once in one directory on the disk, against 50 C programs doing the same fsyncs under a blocking flock (in turns, one run) | ${value[nodes_saves]} against ${value[nodes_saves_floor]} (${value[nodes_saves_ratio]}) | at least 0.8 times | \`$saves nodes\` |"
echo "| A node waiting for another's save: from its caller's hang-up to its end, median (longest of 20) | ${value[hangup_to_end]} (${value[hangup_to_end_max]}) | under a second | \`$saves hangup\` |"
