#!/usr/bin/env bash
# One large capture file: capview reads it with one read into one buffer.
# Prints the file size, the peak resident memory, the time, and the read
# calls made on the file (when strace is installed).
#   bench/large_file.sh [SIZE_MIB] [BUILD_DIR]
set -euo pipefail
size_mib=${1:-1024}
build=${2:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
capview="$here/$build/capview"
[ -x "$capview" ] || { echo "build capview first: cmake -S . -B $build && cmake --build $build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A descriptor-less body of no known kind: the report is one line, so the
# figures are those of loading the file.
head -c $((size_mib * 1024 * 1024)) /dev/zero | tr '\0' 'x' > "$work/big.CAP"
bytes=$(stat -c %s "$work/big.CAP")

/usr/bin/time -f '%M %e' -o "$work/time" "$capview" "$work/big.CAP" > "$work/out"
read -r peak_kib seconds < "$work/time"
echo "file size:          $((bytes / 1024 / 1024)) MiB"
echo "peak memory:        $((peak_kib / 1024)) MiB ($(awk -v p="$peak_kib" -v b="$bytes" 'BEGIN{printf "%.3f", p*1024/b}') x file size)"
echo "time:               ${seconds} s"
if command -v strace >/dev/null; then
  strace -f -e trace=read -o "$work/trace" "$capview" "$work/big.CAP" > /dev/null 2>&1 || true
  big_reads=$(awk '/read\(3,/ && $NF+0 > 1048576' "$work/trace" | wc -l)
  echo "reads of >1 MiB:    $big_reads"
fi
tail -c 200 "$work/out" | head -c 200 | cut -c1-80
