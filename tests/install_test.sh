#!/usr/bin/env bash
# Installs the build folder into a fresh prefix and checks the installed
# tree: its layout, its programs run from another directory against the
# built ones (the same reports of the sample IDocs, found through
# share/capview/), the private MQ library, the manual pages and, where the
# tools are there, the Debian package.
#
#   tests/install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
status=0
fail() { echo "FAIL: $*"; status=1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/capview bin/siphon bin/capload; do
  [ -x "$prefix/$f" ] || fail "$f is not installed"
done
for f in lib/capview/libmqm_r.so share/capview/capview.parser \
         share/man/man1/capview.1 share/man/man1/siphon.1 share/man/man1/capload.1; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
# The local queue manager's library stays off the default library path.
[ -z "$(find "$prefix/lib" -maxdepth 1 -name 'libmqm_r.so*')" ] || fail "libmqm_r.so lies in lib/"
[ ! -e "$prefix/bin/capview.parser" ] || fail "the definitions lie beside the installed programs"

# Every program runs in a directory of its own, with its lock file there
# and no definitions directory named in the environment.
mkdir -p "$work/run"
cd "$work/run"
export XDG_RUNTIME_DIR=$work/run TZ=UTC
unset CAPVIEW_DEFINITIONS SIPHON_MQI_LIBRARY

same() {  # same NAME FILE1 FILE2
  cmp -s "$2" "$3" || { fail "$1 differs"; diff "$2" "$3" | head -20; }
}

# capview: the installed one reports the sample IDocs as the built one does,
# and finds every definition it needs. A summary entry's time stamp (the
# time of the run) is left out of the comparison.
stamp='s/^[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] /DD HH:MM:SS /'
for options in -d -s ""; do
  "$build/capview" "$source/samples/idoc_*.CAP" $options 2>built.err | sed "$stamp" >built.out || true
  "$prefix/bin/capview" "$source/samples/idoc_*.CAP" $options 2>installed.err | sed "$stamp" >installed.out || true
  same "capview ${options:-(no option)} standard output" built.out installed.out
  same "capview ${options:-(no option)} standard error" built.err installed.err
done
"$prefix/bin/capview" "$source/samples/idoc_order.CAP" >installed.out
grep -q "Unable to open" installed.out && fail "the installed capview misses a definition file"
grep -q "Document header general data" installed.out || fail "the installed capview does not report the IDoc's segments"
# A definitions directory named in the environment wins.
mkdir -p "$work/mine"
CAPVIEW_DEFINITIONS=$work/mine "$prefix/bin/capview" "$source/samples/idoc_order.CAP" >installed.out 2>/dev/null
grep -q "^Unable to open $work/mine/capview.parser$" installed.out ||
  fail "CAPVIEW_DEFINITIONS is not searched"

# siphon -f: the installed one reports an IDoc from a queue as the built
# one does.
for which in built installed; do
  mkdir -p "$work/qm-$which/QM1/Q"
  cp "$source/samples/idoc_order.CAP" "$work/qm-$which/QM1/Q/"
done
SIPHON_QM_ROOT=$work/qm-built "$build/siphon" Q -f >built.out 2>&1
SIPHON_QM_ROOT=$work/qm-installed "$prefix/bin/siphon" Q -f >installed.out 2>&1
same "siphon -f" built.out installed.out
grep -q "Unable to open" installed.out && fail "the installed siphon misses a definition file"

# capload through the installed MQ library puts a message that the built-in
# queue manager then holds.
mkdir -p "$work/qm-lib/QM1/Q"
SIPHON_QM_ROOT=$work/qm-lib SIPHON_MQI_LIBRARY=$prefix/lib/capview/libmqm_r.so \
  "$prefix/bin/capload" Q "$source/samples/idoc_order.CAP" >capload.out 2>&1 || fail "capload through libmqm_r.so"
[ "$(find "$work/qm-lib/QM1/Q" -maxdepth 1 -type f ! -name '.*' | wc -l)" -eq 1 ] ||
  fail "capload through libmqm_r.so put no message"

# The manual pages render without a warning.
if command -v groff >/dev/null; then
  for page in "$prefix"/share/man/man1/*.1; do
    out=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$out" ] || fail "$(basename "$page"): $out"
  done
fi

# The Debian package holds the installed tree under /usr.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { fail "cpack -G DEB"; cat "$work/cpack.log"; }
  deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -1)
  if [ -n "$deb" ]; then
    dpkg-deb -c "$deb" | awk '{print $NF}' >contents
    for f in ./usr/bin/capview ./usr/bin/siphon ./usr/bin/capload ./usr/lib/capview/libmqm_r.so \
             ./usr/share/capview/capview.parser ./usr/share/man/man1/capview.1 \
             ./usr/share/man/man1/siphon.1 ./usr/share/man/man1/capload.1; do
      grep -qx -- "$f" contents || fail "the package lacks $f"
    done
    grep -q '^\./usr/lib/libmqm_r\.so' contents && fail "the package puts libmqm_r.so in /usr/lib"
    [ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "the package states no dependencies"
    # Unpacked, its capview reports as the built one does.
    dpkg-deb -x "$deb" "$work/unpacked"
    "$build/capview" "$source/samples/idoc_*.CAP" -d >built.out 2>&1 || true
    "$work/unpacked/usr/bin/capview" "$source/samples/idoc_*.CAP" -d >unpacked.out 2>&1 || true
    same "the packaged capview's report" built.out unpacked.out
  else
    fail "cpack made no package"
  fi
fi

[ $status -eq 0 ] && echo "install: the installed tree works as the build folder does"
exit $status
