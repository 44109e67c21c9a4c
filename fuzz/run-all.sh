#!/usr/bin/env bash
# Builds the fuzz build (clang++, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every harness, one after the other,
# one worker each, at the lowest priority, for a bounded time. Prints the
# executions of each harness; exits non-zero when any harness found
# something (a crash, a sanitizer report, a failed harness check, a hang or
# a harness that would not start).
#
#   fuzz/run-all.sh [-t SECONDS] [-b BUDGET] [-r] [-n] [HARNESS...]
#
#   -t SECONDS  time per harness (default 60, or FUZZ_SECONDS)
#   -b BUDGET   time for all harnesses together (or FUZZ_BUDGET): the time
#               per harness shrinks so that the harnesses fit in it
#   -r          record the executions in fuzz/RUNS.md (or FUZZ_RECORD=1)
#   -n          do not build (use what build-fuzz holds)
#   HARNESS     run only these (default: every fuzz/*_fuzz.cc that is built)
#
# The build goes to build-fuzz/ (FUZZ_BUILD_DIR). Each harness keeps the
# inputs it found in build-fuzz/corpus/<harness>/, so later runs go on from
# there; its seeds come from fuzz/make-seeds.sh (samples/ and the shared
# corpus) and fuzz/seeds/<harness>/ when that exists; fuzz/<harness>.flags
# holds extra libFuzzer flags (such as -max_len). A finding is saved as
# build-fuzz/findings/<harness>-crash-... and named on standard error.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

seconds="${FUZZ_SECONDS:-60}"
budget="${FUZZ_BUDGET:-0}"
record="${FUZZ_RECORD:-0}"
build=1
while getopts "t:b:rn" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    b) budget="$OPTARG" ;;
    r) record=1 ;;
    n) build=0 ;;
    *) sed -n '2,21p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

bdir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
if [ "$build" = 1 ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  nice -n 19 cmake -S "$root" -B "$bdir" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
    -DWITH_FUZZERS=ON -DWITH_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
  nice -n 19 cmake --build "$bdir" -j2 || exit 1
fi

if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for src in "$root"/fuzz/*_fuzz.cc; do
    h="$(basename "$src" .cc)"
    [ -x "$bdir/$h" ] && harnesses+=("$h")
  done
fi
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "run-all: no harness built in $bdir" >&2
  exit 1
fi
if [ "$budget" -gt 0 ]; then
  share=$((budget / ${#harnesses[@]}))
  [ "$share" -lt "$seconds" ] && seconds="$share"
fi
[ "$seconds" -lt 1 ] && seconds=1

seeds="$bdir/seeds"
"$root/fuzz/make-seeds.sh" "$seeds" >/dev/null || exit 1
mkdir -p "$bdir/findings" "$bdir/logs"

failed=()
rows=()
printf '%-24s %8s %14s %10s  %s\n' harness seconds executions exec/s result
for h in "${harnesses[@]}"; do
  corpus="$bdir/corpus/$h"
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "$seeds/$h" ] && dirs+=("$seeds/$h")
  [ -d "$root/fuzz/seeds/$h" ] && dirs+=("$root/fuzz/seeds/$h")
  flags=()
  [ -f "$root/fuzz/$h.flags" ] && read -r -a flags <"$root/fuzz/$h.flags"
  # One log per run: two runs of one harness at the same time (each its
  # own process, sharing the corpus) must not write into one file.
  log="$bdir/logs/$h.$$.log"
  # The harnesses find the sample definitions beside themselves, and any
  # hang counts as a finding: libFuzzer's own -timeout for one input, and
  # a hard stop well after the time given for the whole run.
  start=$(date +%s)
  timeout -k 10 $((seconds + 120)) nice -n 19 "$bdir/$h" "${flags[@]}" -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$bdir/findings/$h-" \
    "${dirs[@]}" >"$log" 2>&1
  rc=$?
  took=$(($(date +%s) - start))
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  execs="${execs:-0}"
  rate=$((execs / (took > 0 ? took : 1)))
  if [ "$rc" -eq 0 ]; then
    result=ok
  else
    result="FINDING (exit $rc)"
    failed+=("$h")
  fi
  printf '%-24s %8s %14s %10s  %s\n' "$h" "$took" "$execs" "$rate" "$result"
  if [ "$rc" -ne 0 ]; then
    echo "---- $h: $log (last lines) ----" >&2
    tail -n 40 "$log" >&2
    ls "$bdir/findings/$h-"* 2>/dev/null >&2
  fi
  rows+=("| $(date -u +%Y-%m-%d) | $h | $took | $execs | $result |")
done

if [ "$record" = 1 ]; then
  "$root/fuzz/record-runs.sh" "${rows[@]}"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "run-all: findings in: ${failed[*]}" >&2
  exit 1
fi
