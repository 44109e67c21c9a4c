#!/usr/bin/env bash
# siphon draining a queue of the local queue manager into capture files,
# beside the raw work of copying the same message files and syncing them
# (cp + sync), measured in the same run on the same file system.
#   bench/siphon_drain.sh [COUNT] [BUILD_DIR] [WORK_PARENT]
# COUNT messages of 1 KB (default 10000); WORK_PARENT is where the queue
# manager's root, the captures and the copies go (default: the system's
# temporary directory). Prints messages per second and the ratio of the
# times (siphon / cp+sync; 2.0 or less is the aim), and a drop-only drain
# (no target) that shows what the queue manager's gets and commits cost.
# On a file system mounted with online discard, every file the queue
# manager deletes at a commit costs milliseconds: compare the drop-only line.
set -euo pipefail
count=${1:-10000}
build=${2:-build}
parent=${3:-${TMPDIR:-/tmp}}
here=$(cd "$(dirname "$0")/.." && pwd)
siphon="$here/$build/siphon"
[ -x "$siphon" ] || { echo "build siphon first: cmake -S . -B $build && cmake --build $build" >&2; exit 1; }
work=$(mktemp -d "$parent/siphon-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One message: the descriptor of a sample capture file and a 1 KB body.
{ head -c 364 "$here/samples/base_text_with_descriptor.CAP"; head -c 1024 /dev/zero | tr '\0' 'x'; } > "$work/message"
mkdir -p "$work/src"
# COUNT copies of it, m000000 and on, made by split rather than one cp each
# (a process per file takes minutes on a busy machine).
size=$(stat -c %s "$work/message")
cp "$work/message" "$work/many"
while [ $(($(stat -c %s "$work/many") / size)) -lt "$count" ]; do
  cat "$work/many" "$work/many" > "$work/more"
  mv "$work/more" "$work/many"
done
head -c $((count * size)) "$work/many" | split -b "$size" -a 6 -d - "$work/src/m"
rm "$work/many"
sync

now() { date +%s.%N; }
fill() {  # the queue, made as a person makes it: files copied in
  rm -rf "$work/root"
  mkdir -p "$work/root/QM1"
  cp -r "$work/src" "$work/root/QM1/BENCH"
  sync
}
baseline() {
  rm -rf "$work/copy"
  mkdir "$work/copy"
  sync
  local s e
  s=$(now)
  cp "$work/src/"* "$work/copy/"
  sync
  e=$(now)
  echo "$s $e"
}
drain() {  # $1: target directory, or nothing
  fill
  rm -rf "$work/captures"
  mkdir "$work/captures"
  local s e
  s=$(now)
  SIPHON_QM_ROOT="$work/root" "$siphon" BENCH ${1:+"$1"} > "$work/out"
  e=$(now)
  tail -1 "$work/out" | grep -q "^$count Messages pulled" || { echo "siphon did not drain the queue:" >&2; tail -3 "$work/out" >&2; exit 1; }
  echo "$s $e"
}

read -r cs1 ce1 < <(baseline)
read -r ds de < <(drain "$work/captures")
captures=$(find "$work/captures" -name '*.CAP' | wc -l)
[ "$captures" -eq "$count" ] || { echo "expected $count capture files, found $captures" >&2; exit 1; }
read -r cs2 ce2 < <(baseline)
read -r ns ne < <(drain "")

awk -v n="$count" -v c1="$(echo "$ce1 - $cs1" | bc)" -v c2="$(echo "$ce2 - $cs2" | bc)" \
    -v d="$(echo "$de - $ds" | bc)" -v z="$(echo "$ne - $ns" | bc)" 'BEGIN {
  c = (c1 + c2) / 2
  printf "%d messages of 1 KB\n", n
  printf "  cp + sync        %7.2f s  %9.0f messages/s  (runs: %.2f s, %.2f s)\n", c, n / c, c1, c2
  printf "  siphon DIR       %7.2f s  %9.0f messages/s  ratio %.2f\n", d, n / d, d / c
  printf "  siphon (drop)    %7.2f s  %9.0f messages/s  (gets and commits alone)\n", z, n / z
  printf "  capture writing  %7.2f s  ratio %.2f  (siphon DIR less the drop-only drain)\n", d - z, (d - z) / c
}'
