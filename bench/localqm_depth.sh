#!/usr/bin/env bash
# Draining a queue of 1,000 and one of 100,000 messages (of every priority)
# through libmqm_r.so: the time per message got for each, and their ratio.
# Delivery in priority order must not make a get look at the whole queue,
# so the ratio stays near 1.
#   bench/localqm_depth.sh [SMALL] [LARGE] [SIZE] [BUILD_DIR] [WORK_PARENT]
# WORK_PARENT is where the queue manager's root goes (default: the system's
# temporary directory).
set -euo pipefail
small=${1:-1000}
large=${2:-100000}
size=${3:-256}
build=${4:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
lib="$here/$build/libmqm_r.so"
[ -f "$lib" ] || { echo "build the library first: cmake -S . -B $build && cmake --build $build" >&2; exit 1; }
work=$(mktemp -d -p "${5:-${TMPDIR:-/tmp}}")
trap 'rm -rf "$work"' EXIT
${CC:-cc} -O2 -std=c11 -I"$here" "$here/bench/localqm_depth.c" -o "$work/depth" \
  -L"$here/$build" -lmqm_r -Wl,-rpath,"$here/$build"
drain() {
  rm -rf "$work/root"
  mkdir -p "$work/root/QM1/BENCH.Q"
  SIPHON_QM_ROOT="$work/root" "$work/depth" "$work/root/QM1/BENCH.Q" "$1" "$size" | cut -f2
}
a=$(drain "$small")
b=$(drain "$large")
echo "drain of $small messages of $size bytes : $a us per message"
echo "drain of $large messages of $size bytes: $b us per message"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio (per message, large / small): %.2f\n", b / a }'
