#!/usr/bin/env bash
# Appends rows ("| date | harness | seconds | executions | result |") to the
# run table of fuzz/RUNS.md and rewrites its totals table from every row.
#
#   fuzz/record-runs.sh ROW...
set -euo pipefail
file="$(cd "$(dirname "$0")" && pwd)/RUNS.md"
if [ ! -f "$file" ]; then
  cat >"$file" <<'HEAD'
# Fuzzing runs

Executions of each libFuzzer harness, added up over every recorded run
(`fuzz/run-all.sh -r`). An execution is one input; each harness runs its
entry point twice on it (the repeatability check). The goal is 10 million
executions per harness without a finding.

## Totals

## Runs

| date | harness | seconds | executions | result |
|---|---|---|---|---|
HEAD
fi
tmp="$(mktemp)"
trap 'rm -f "$tmp"' EXIT
{
  # Everything up to the totals heading stays as it is.
  sed '/^## Totals$/q' "$file"
  echo
  echo "| harness | runs | seconds | executions | findings |"
  echo "|---|---|---|---|---|"
  { sed -n '/^## Runs$/,$p' "$file" | { grep '^| [0-9]' || true; }; [ $# -eq 0 ] || printf '%s\n' "$@"; } |
    awk -F' *\\| *' '{ n[$3]++; s[$3] += $4; e[$3] += $5; if ($6 != "ok") f[$3]++ }
      END { for (h in n) printf "| %s | %d | %d | %d | %d |\n", h, n[h], s[h], e[h], f[h] + 0 }' | sort
  echo
  sed -n '/^## Runs$/,$p' "$file" | sed '/^$/{$d}'
  [ $# -eq 0 ] || printf '%s\n' "$@"
} >"$tmp"
cp "$tmp" "$file"
