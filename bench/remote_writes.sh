#!/bin/sh
# The door's write(2) calls to its caller in one whole call (a pty as its
# standard input and output, answered Y with seven lines), counted under
# strace, against the number of texts EmitText hands the connection in the
# same call run in-process. The texts sent between two waits leave in one
# write, so there are fewer writes than texts: one per wait is the goal.
#   bench/remote_writes.sh [build-dir]
set -eu
build=${1:-build}
bench="$build/bench/remote_bench"
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 1; }
if ! command -v strace >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y strace >/dev/null
  else
    echo "strace is not installed (apt-get install strace)" >&2
    exit 1
  fi
fi
log=$(mktemp /tmp/ws41-strace-XXXXXX)
trap 'rm -f "$log"' EXIT

strace -f -qq -e trace=write,execve -o "$log" "$bench" --benchmark_filter='^WholeCall' >/dev/null 2>&1
# The door is the process that executed ws41; standard output is its caller.
door=$(awk '/execve\(".*\/door\/ws41"/ { print $1; exit }' "$log")
writes=$(awk -v pid="$door" '$1 == pid && $2 ~ /^write\(1,/' "$log" | wc -l)
others=$(awk -v pid="$door" '$1 == pid && $2 ~ /^write\(/ && $2 !~ /^write\(1,/' "$log" | wc -l)
sends=$("$bench" --benchmark_filter='^SendsPerCall' 2>/dev/null |
  sed -n 's/.*sends=\([0-9]*\).*/\1/p')

echo "door pid $door: $writes writes to the caller, $others to files"
echo "non-empty texts handed to the connection (in-process count): $sends"
awk -v w="$writes" -v s="$sends" 'BEGIN { printf "writes per EmitText: %.2f\n", w / s }'
echo "first writes to the caller:"
awk -v pid="$door" '$1 == pid && $2 ~ /^write\(1,/' "$log" | head -8 | cut -c1-100
