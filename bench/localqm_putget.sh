#!/usr/bin/env bash
# Put and get of non-persistent messages through libmqm_r.so, in messages
# per second, beside the raw file work of one message file per message
# measured in the same run, and the ratio of the two times: ROUNDS rounds
# of each in turn, the ratio of each round and their median.
#   bench/localqm_putget.sh [COUNT] [SIZE] [BUILD_DIR] [WORK_PARENT] [ROUNDS]
# WORK_PARENT is where the queue manager's root goes (default: the system's
# temporary directory).
set -euo pipefail
count=${1:-20000}
size=${2:-1024}
build=${3:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
lib="$here/$build/libmqm_r.so"
[ -f "$lib" ] || { echo "build the library first: cmake -S . -B $build && cmake --build $build" >&2; exit 1; }
work=$(mktemp -d -p "${4:-${TMPDIR:-/tmp}}")
trap 'rm -rf "$work"' EXIT
${CC:-cc} -O2 -std=c11 -I"$here" "$here/bench/localqm_putget.c" -o "$work/putget" \
  -L"$here/$build" -lmqm_r -Wl,-rpath,"$here/$build"
mkdir -p "$work/root/QM1/BENCH.Q"
SIPHON_QM_ROOT="$work/root" "$work/putget" "$work/root/QM1/BENCH.Q" "$count" "$size" "${5:-5}"
