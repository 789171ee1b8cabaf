#!/usr/bin/env bash
# Measures the door's figures as whole processes and prints them as a
# markdown table for the README, each with its goal.
#   bench/figures.sh [build-dir]
# Takes about a minute and a half: three 10-second idle measurements, a few thousand
# echoes, the emulator over the shared corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench=$build/bench/stress_door_bench
emulator=$build/bench/emulator_bench
console=$build/bench/console_bench
for p in "$bench" "$emulator" "$console" "$build/door/ws41" "$build/tools/ws41-console"; do
  [ -x "$p" ] || { echo "$p is not built: cmake --build $build" >&2; exit 1; }
done

declare -A value
while IFS=$'\t' read -r name figure unit what; do
  value[$name]="$figure $unit"
done < <("$bench" start memory writes idle echo nodes)
while IFS=$'\t' read -r name figure unit what; do
  value[console_$name]="$figure $unit"
done < <("$console" idle writes echo)

throughput=$("$emulator" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/^BM_EmulateCorpus_median/ { for (i = 1; i <= NF; i++) if ($i ~ /^bytes_per_second=/) { sub("bytes_per_second=", "", $i); sub("/s", "", $i); sub(/[kMG]$/, " &B/s", $i); print $i } }')

cores=$(nproc)
cpu=$(awk -F: '/model name/ { sub(/^ +/, "", $2); print $2; exit }' /proc/cpuinfo)
echo "Measured on $cpu ($cores cores), $(date -u +%Y-%m-%d), with \`bench/figures.sh\`:"
echo
echo "| What | Figure | Goal | Command |"
echo "|---|---|---|---|"
echo "| Start to the question, on the caller's socket | ${value[start_to_question_socket]} (median of 50) | under 5 ms | \`$bench start\` |"
echo "| Start to the question, on the caller's pty | ${value[start_to_question_pty]} (median of 50) | under 5 ms | \`$bench start\` |"
echo "| Peak memory of a whole call with a save (VmHWM) | ${value[peak_memory]} | under 8 MB | \`$bench memory\` |"
echo "| write(2) calls per \`EmitText\` (syscw per echoed key) | ${value[writes_per_text]} | 1 | \`$bench writes\` |"
echo "| CPU used waiting at the question, one door, 10 s | ${value[idle_cpu]} | under 0.1% | \`$bench idle\` |"
echo "| CPU used by 200 doors waiting at the question together, 10 s | ${value[idle_nodes_cpu]} in all | under 2% | \`$bench nodes\` |"
echo "| Key to echo over a pty, median (99th percentile) | ${value[echo_median]} (${value[echo_p99]}) | median under 0.5 ms | \`$bench echo\` |"
echo "| No console attached: wake-ups waiting at the question; write(2) calls per echoed key | ${value[console_idle_wakeups]}; ${value[console_writes_per_echo]} | as without the console's socket | \`$console idle writes\` |"
echo "| Key to echo with a sysop console attached, median (99th percentile) | ${value[console_echo_console_median]} (${value[console_echo_console_p99]}); without one ${value[console_echo_no_console_median]} (${value[console_echo_no_console_p99]}) | as without a console | \`$console echo\` |"
echo "| The same with an attached console that stopped reading | ${value[console_echo_stopped_console_median]} (${value[console_echo_stopped_console_p99]}) | as without a console | \`$console echo\` |"
echo "| Local screen emulator over the shared ANSI corpus | ${throughput} (one core) | — | \`$emulator --benchmark_repetitions=5 --benchmark_report_aggregates_only=true\` |"
