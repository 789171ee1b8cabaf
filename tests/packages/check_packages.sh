#!/bin/sh
# Builds the Debian packages from a build tree and checks them: their
# control fields and contents (dpkg-deb), that lintian finds no error, and,
# only as root on a machine where ws41 is not installed and none of its files
# are in place, that apt-get installs ws41, the programs and the man page
# work from the installed files, and removing it leaves nothing.
cpack=$1 build=$2 version=$3 libdir=$4
command -v dpkg-deb >/dev/null 2>&1 || { echo "no dpkg-deb here: skipped"; exit 77; }
out=$(mktemp -d) || exit 1
installed=no
cleanup() {
  # A failure between install and removal still takes the package away.
  [ $installed = yes ] && apt-get remove -y -qq --purge ws41 >/dev/null 2>&1
  rm -rf "$out"
}
trap cleanup EXIT
status=0
fail() { echo "$*"; status=1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; echo "cpack -G DEB failed"; exit 1; }
arch=$(dpkg --print-architecture)
ws41=$out/ws41_${version}_$arch.deb
kit=$out/libdoorkit-dev_${version}_$arch.deb
for deb in "$ws41" "$kit"; do
  [ -f "$deb" ] || { ls "$out"; echo "$(basename "$deb") was not made"; exit 1; }
done

# The control fields: name, version, architecture, a maintainer, a synopsis
# of its own, the C and C++ libraries the programs link.
field() { dpkg-deb -f "$1" "$2"; }
for deb in "$ws41" "$kit"; do
  name=$(basename "$deb" | cut -d_ -f1)
  [ "$(field "$deb" Package)" = "$name" ] || fail "$name: Package is '$(field "$deb" Package)'"
  [ "$(field "$deb" Version)" = "$version" ] || fail "$name: Version is '$(field "$deb" Version)'"
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$name: Architecture is '$(field "$deb" Architecture)'"
  [ -n "$(field "$deb" Maintainer)" ] || fail "$name: no Maintainer"
  for library in libc6 libstdc++6; do
    field "$deb" Depends | grep -q "$library (>=" || fail "$name: Depends lacks $library: $(field "$deb" Depends)"
  done
done
[ "$(field "$ws41" Description | head -1)" = "auto-message door for bulletin-board systems" ] ||
  fail "ws41: synopsis is '$(field "$ws41" Description | head -1)'"
field "$kit" Description | head -1 | grep -q "door kit" || fail "libdoorkit-dev: synopsis is '$(field "$kit" Description | head -1)'"
[ "$(field "$kit" Section)" = libdevel ] || fail "libdoorkit-dev: Section is '$(field "$kit" Section)'"
dpkg-deb --ctrl-tarfile "$kit" | tar -xOf - ./shlibs | grep -q "^libdoorkit 4 libdoorkit-dev (>= $version)" ||
  fail "libdoorkit-dev: no shlibs line for libdoorkit.so.4"
dpkg-deb --ctrl-tarfile "$kit" | tar -xOf - ./triggers | grep -q "^activate-noawait ldconfig" ||
  fail "libdoorkit-dev: no ldconfig trigger"

# The contents: ws41 exactly its programs, man pages and documents; the kit
# what a door author needs and none of the programs.
files() { dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | sort; }
expected="usr/bin/ws41
usr/bin/ws41-console
usr/bin/ws41-render
usr/bin/ws41cfg
usr/share/doc/ws41/changelog.gz
usr/share/doc/ws41/copyright
usr/share/man/man1/ws41-console.1.gz
usr/share/man/man1/ws41-render.1.gz
usr/share/man/man1/ws41.1.gz
usr/share/man/man1/ws41cfg.1.gz"
[ "$(files "$ws41")" = "$expected" ] || fail "ws41 holds:
$(files "$ws41")"
dpkg-deb -c "$ws41" | awk '$2 != "root/root" {print "ws41: " $6 " is owned by " $2; exit 1}' || status=1
files "$kit" >"$out/kit.files"
for file in usr/include/doorkit/doorkit.h usr/include/doorkit/kit/program/run_door.h usr/include/doorkit/kit/testing/fakes.h \
    "usr/$libdir/libdoorkit.a" "usr/$libdir/libdoorkit.so" "usr/$libdir/libdoorkit.so.4" \
    "usr/$libdir/libdoorkit.so.$version" "usr/$libdir/cmake/doorkit/doorkit-config.cmake" \
    "usr/$libdir/cmake/doorkit/doorkit-program.cmake" "usr/$libdir/pkgconfig/doorkit.pc" \
    usr/share/doc/doorkit/README.md usr/share/doc/doorkit/examples/hello-door/hello_door.cpp \
    usr/share/doc/libdoorkit-dev/copyright usr/share/doc/libdoorkit-dev/changelog.gz; do
  grep -qx "$file" "$out/kit.files" || fail "libdoorkit-dev lacks $file"
done
if grep -q '^WS41_DOCS:BOOL=ON' "$build/CMakeCache.txt"; then
  grep -qx usr/share/doc/doorkit/html/index.html "$out/kit.files" || fail "libdoorkit-dev lacks the reference"
fi
grep -q '^usr/bin/' "$out/kit.files" && fail "libdoorkit-dev holds programs"

# lintian's errors. Its warnings are known and kept: the shared library is in
# the -dev package by design (one package for the kit), and the statically
# linked ws41 reads to lintian as a library without prerequisites.
if command -v lintian >/dev/null 2>&1; then
  lintian "$ws41" "$kit" >"$out/lintian.log" 2>&1
  grep '^E:' "$out/lintian.log" && fail "lintian finds errors"
else
  echo "no lintian here: its checks are not run"
fi

# Installed, used and removed, only where that cannot disturb the machine.
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
  echo "not root (or no apt-get): ws41 is not installed and removed here"
  exit $status
fi
if dpkg-query -W ws41 >/dev/null 2>&1; then
  echo "ws41 is installed on this machine: left alone, not installed and removed"
  exit $status
fi
for file in $(files "$ws41"); do
  if [ -e "/$file" ]; then
    echo "/$file exists outside any package: ws41 is not installed and removed here"
    exit $status
  fi
done
installed=yes
apt-get install -y -qq -o DPkg::Lock::Timeout=120 "$ws41" >"$out/apt.log" 2>&1 ||
  { cat "$out/apt.log"; fail "apt-get install failed"; exit 1; }
[ "$(/usr/bin/ws41 --version)" = "ws41 $version" ] || fail "installed ws41 --version says '$(/usr/bin/ws41 --version)'"
for program in ws41cfg ws41-console ws41-render; do
  [ "$("/usr/bin/$program" --version)" = "$program $version" ] || fail "installed $program --version"
done
if command -v man >/dev/null 2>&1; then
  [ "$(man -w ws41)" = /usr/share/man/man1/ws41.1.gz ] || fail "man -w ws41 says '$(man -w ws41)'"
  MANWIDTH=80 man -P cat ws41 2>/dev/null | grep -q "auto-message door" || fail "man ws41 shows no page"
fi
apt-get remove -y -qq --purge -o DPkg::Lock::Timeout=120 ws41 >"$out/apt.log" 2>&1 ||
  { cat "$out/apt.log"; fail "apt-get remove failed"; exit 1; }
installed=no
dpkg-query -W ws41 >/dev/null 2>&1 && fail "ws41 is still known to dpkg"
for file in $(files "$ws41") usr/share/doc/ws41; do
  [ -e "/$file" ] && fail "/$file is left after the removal"
done
exit $status
