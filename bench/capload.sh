#!/usr/bin/env bash
# capload of COUNT capture files of a 1 KB body each (persistent messages,
# batches of 200) onto a queue of the built-in local queue manager, in
# messages per second, beside `cp` of the same files into a folder and one
# `sync`, measured in the same run, and the ratio of the two times.
#   bench/capload.sh [COUNT] [BUILD_DIR] [WORK_PARENT]
# WORK_PARENT is where the files, the copies and the queue go (default: the
# build directory, so that syncs reach a real disk).
set -euo pipefail
count=${1:-10000}
build=${2:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
capload="$here/$build/capload"
[ -x "$capload" ] || { echo "build capload first: cmake -S . -B $build && cmake --build $build" >&2; exit 1; }
work=$(mktemp -d -p "${3:-$here/$build}" capload-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A persistent message's descriptor (Version 2, Persistence 1) and a 1 KB
# body; one file of COUNT such captures, split into one file each.
sample="$here/samples/base_text_with_descriptor.CAP"
head -c 364 "$sample" >"$work/md"
head -c 1024 /dev/zero | tr '\0' 'x' >"$work/body"
cat "$work/md" "$work/body" >"$work/one"
mkdir "$work/files" "$work/copy" "$work/root" "$work/root/QM1" "$work/root/QM1/BENCH.Q"
printf "$work/one\n%.0s" $(seq "$count") | xargs cat >"$work/all"
(cd "$work/files" && split -b $((364 + 1024)) -a 6 -d --additional-suffix=.CAP "$work/all" m)
rm "$work/all"
files=$(find "$work/files" -name '*.CAP' | wc -l)
[ "$files" -eq "$count" ] || { echo "made $files files, not $count" >&2; exit 1; }
sync

now() { date +%s.%N; }

start=$(now)
cp "$work"/files/*.CAP "$work/copy/"
sync
cp_time=$(awk -v s="$start" -v e="$(now)" 'BEGIN{print e-s}')

start=$(now)
SIPHON_QM_ROOT="$work/root" "$capload" BENCH.Q "$work/files/*.CAP" >"$work/out"
load_time=$(awk -v s="$start" -v e="$(now)" 'BEGIN{print e-s}')

tail -n 1 "$work/out"
depth=$(find "$work/root/QM1/BENCH.Q" -maxdepth 1 -type f ! -name '.*' | wc -l)
[ "$depth" -eq "$count" ] || { echo "the queue holds $depth messages, not $count" >&2; exit 1; }
awk -v n="$count" -v c="$cp_time" -v l="$load_time" 'BEGIN{
  printf "cp + sync  %d files: %.2f s, %.0f files/s\n", n, c, n/c
  printf "capload    %d messages (persistent, batches of 200): %.2f s, %.0f messages/s\n", n, l, n/l
  printf "ratio capload / (cp + sync): %.2f\n", l/c
}'
