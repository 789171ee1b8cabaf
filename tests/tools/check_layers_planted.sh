#!/usr/bin/env bash
# tools/check-layers on a copy of the tree with one forbidden include planted:
# the check must fail and name the planted file. "clean" plants nothing and
# must pass.
set -euo pipefail
source_dir=$1 case=$2
# case: file, line to append.
declare -A plants=(
  [angle]='kit/terminal/codes.cpp|#include <kit/call/get_key.h>'
  [relative]='kit/terminal/codes.cpp|#include "../call/get_key.h"'
  [spaced]='kit/screen/emulator.cpp|#  include "kit/terminal/session.h"'
  [macro]='kit/startup/numbers.cpp|#define WS41_UP "kit/program/run_door.h"\n#include WS41_UP'
  [types_only]='kit/codecs/telnet.h|#include "kit/platform/devices.h"'
  [setup_session]='setup/disk.h|#include "kit/terminal/session.h"'
  [door_fakes]='door/main.cpp|#include "kit/testing/fakes.h"'
  [netdb]='kit/terminal/codes.cpp|#include <netdb.h>'
  [linux_kd]='kit/startup/numbers.cpp|#include <linux/kd.h>'
  [codec_socket]='kit/codecs/telnet.cpp|#include <sys/socket.h>'
  [door_unistd]='door/main.cpp|#include <unistd.h>'
)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$source_dir"/{kit,door,setup,tools} "$copy"/
if [ "$case" = clean ]; then
  exec "$source_dir"/tools/check-layers "$copy"
fi
file=${plants[$case]%%|*}
printf '\n%b\n' "${plants[$case]#*|}" >>"$copy/$file"
set +e
out=$("$source_dir"/tools/check-layers "$copy" 2>&1)
status=$?
set -e
echo "$out"
if [ "$status" -ne 1 ] || ! grep -q "^$file " <<<"$out"; then
  echo "the check let $case through in $file (exit $status)"
  exit 1
fi
