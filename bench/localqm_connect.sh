#!/usr/bin/env bash
# What the restart check costs an MQCONN: MQCONN and MQDISC through
# libmqm_r.so, in microseconds each, beside the two small reads the check
# makes (the system's boot id, the queue manager's .boot) done the same way
# in the same run.
#   bench/localqm_connect.sh [COUNT] [BUILD_DIR] [WORK_PARENT]
set -euo pipefail
count=${1:-5000}
build=${2:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
lib="$here/$build/libmqm_r.so"
[ -f "$lib" ] || { echo "build the library first: cmake -S . -B $build && cmake --build $build" >&2; exit 1; }
work=$(mktemp -d -p "${3:-${TMPDIR:-/tmp}}")
trap 'rm -rf "$work"' EXIT
${CC:-cc} -O2 -std=c11 -I"$here" "$here/bench/localqm_connect.c" -o "$work/connect" \
  -L"$here/$build" -lmqm_r -Wl,-rpath,"$here/$build"
mkdir -p "$work/root/QM1/BENCH.Q"
SIPHON_QM_ROOT="$work/root" "$work/connect" "$work/root" "$count"
