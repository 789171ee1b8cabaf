#!/bin/sh
# Installs the build into a fresh prefix and checks what a sysop gets: the
# four programs, stripped unless the build type is Debug, saying the
# project's version, and their man pages compressed in share/man/man1.
build=$1 type=$2 version=$3
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }
status=0
for program in ws41 ws41cfg ws41-render ws41-console; do
  bin=$prefix/bin/$program
  if [ ! -x "$bin" ]; then
    echo "bin/$program not installed"; status=1; continue
  fi
  said=$("$bin" --version)
  [ "$said" = "$program $version" ] || { echo "bin/$program --version says '$said'"; status=1; }
  if [ "$type" != Debug ] && readelf -S "$bin" | grep -Eq '\.symtab|\.debug_info'; then
    echo "bin/$program is not stripped"; status=1
  fi
  page=$prefix/share/man/man1/$program.1.gz
  [ -f "$page" ] || { echo "share/man/man1/$program.1.gz not installed"; status=1; continue; }
  gzip -dc "$page" | grep -q "\"ws41 $version\"" || { echo "$program.1.gz does not carry version $version"; status=1; }
done
exit $status
