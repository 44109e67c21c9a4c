#!/usr/bin/env bash
# Installs the build folder into a fresh prefix and checks the installed
# tree: its layout, its programs run from another directory against the
# built ones (the same reports of the sample IDocs, found through
# share/capview/), the private MQ library, the manual pages and, where the
# tools are there, the Debian package as Debian's own checks see it (lintian
# reports no error; its warnings are shown).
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
for f in lib/capview/libmqm_r.so share/capview/capview.parser share/doc/capview/copyright \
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

# The Debian package holds the installed tree under /usr, made with a
# maintainer given to cpack; without one cpack refuses and says why.
maintainer="Install Test <install-test@example.org>"
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
  if cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/nobody" -D CAP_PACKAGE_MAINTAINER= \
    >"$work/cpack.log" 2>&1; then
    fail "cpack -G DEB makes a package without a maintainer"
  else
    grep -q "CAP_PACKAGE_MAINTAINER" "$work/cpack.log" || { fail "cpack without a maintainer does not say why"; cat "$work/cpack.log"; }
  fi
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" -D CAP_PACKAGE_MAINTAINER="$maintainer" \
    >"$work/cpack.log" 2>&1 || { fail "cpack -G DEB"; cat "$work/cpack.log"; }
  deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -1)
  if [ -n "$deb" ]; then
    dpkg-deb -c "$deb" | awk '{print $NF}' >contents
    for f in ./usr/bin/capview ./usr/bin/siphon ./usr/bin/capload ./usr/lib/capview/libmqm_r.so \
             ./usr/share/capview/capview.parser ./usr/share/man/man1/capview.1.gz \
             ./usr/share/man/man1/siphon.1.gz ./usr/share/man/man1/capload.1.gz \
             ./usr/share/doc/capview/copyright ./usr/share/doc/capview/changelog.gz; do
      grep -qx -- "$f" contents || fail "the package lacks $f"
    done
    grep -q '^\./usr/lib/libmqm_r\.so' contents && fail "the package puts libmqm_r.so in /usr/lib"
    if grep -q '^\./usr/share/man/.*\.[1-9]$' contents; then fail "the package holds a manual page that is not compressed"; fi
    [ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "the package states no dependencies"
    [ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
    dpkg-deb -f "$deb" Description | awk 'length > 80 { print; bad = 1 } END { exit bad }' >long ||
      fail "description lines longer than 80 characters: $(cat long)"
    # libmqm_r.so lies in a folder ldconfig does not read: nothing runs
    # ldconfig when the package comes or goes.
    dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' >control
    for script in preinst postinst prerm postrm triggers; do
      if grep -qx "$script" control; then fail "the package has a $script"; fi
    done
    dpkg-deb -x "$deb" "$work/unpacked"
    # gzip -9n: no name, no time stamp, the best compression (the flags
    # byte 3, the time bytes 4-7, the extra flags byte 8 of the header).
    for gz in "$work"/unpacked/usr/share/man/man1/*.gz "$work/unpacked/usr/share/doc/capview/changelog.gz"; do
      header=$(od -An -tu1 -N9 "$gz" | tr -s ' ' | sed 's/^ //')
      case $header in
        "31 139 8 0 0 0 0 0 2") ;;
        *) fail "$(basename "$gz") is not compressed with gzip -9n: header $header" ;;
      esac
    done
    if command -v groff >/dev/null; then
      for page in "$work"/unpacked/usr/share/man/man1/*.gz; do
        out=$(gzip -dc "$page" | groff -man -ww -z 2>&1)
        [ -z "$out" ] || fail "packaged $(basename "$page"): $out"
      done
    fi
    gzip -dc "$work/unpacked/usr/share/doc/capview/changelog.gz" >changelog
    head -1 changelog | grep -q "^capview ($(dpkg-deb -f "$deb" Version)) " || fail "changelog: $(head -1 changelog)"
    grep -q "^ -- $maintainer  " changelog || fail "the changelog is not signed by the maintainer"
    head -1 "$work/unpacked/usr/share/doc/capview/copyright" |
      grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
      fail "the copyright file is not in the machine-readable format"
    # Unpacked, its capview reports as the built one does.
    "$build/capview" "$source/samples/idoc_*.CAP" -d >built.out 2>&1 || true
    "$work/unpacked/usr/bin/capview" "$source/samples/idoc_*.CAP" -d >unpacked.out 2>&1 || true
    same "the packaged capview's report" built.out unpacked.out
    # Debian's own check: no error; warnings and notes are shown.
    if command -v lintian >/dev/null; then
      lintian --allow-root "$deb" >lintian.out 2>&1 || true
      if [ -s lintian.out ]; then echo "lintian:"; cat lintian.out; fi
      if grep -q '^E: ' lintian.out; then fail "lintian reports errors"; fi
    fi
  else
    fail "cpack made no package"
  fi
fi

[ $status -eq 0 ] && echo "install: the installed tree works as the build folder does"
exit $status
