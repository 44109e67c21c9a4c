#!/usr/bin/env bash
# Appends rows ("| date | harness | seconds | executions | result |") to the
# run table of fuzz/RUNS.md and rewrites the file: its heading, the totals
# of every row, and the rows. The rows are the record; everything else is
# made from them. Runs that finish at the same time take turns (a lock on
# the folder, which outlives each version of the file), and the file is
# replaced whole, never half written.
#
#   fuzz/record-runs.sh ROW...
set -euo pipefail
file="$(cd "$(dirname "$0")" && pwd)/RUNS.md"
touch "$file"
exec 9<"$(dirname "$file")"
flock 9
tmp="$(mktemp "$file.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
rows="$(mktemp)"
trap 'rm -f "$tmp" "$rows"' EXIT
# The rows of the run table (after its last heading), then the new ones.
{
  awk '/^## Runs$/ { n = 0; runs = 1; next } runs && /^\| [0-9]/ { row[++n] = $0 }
    END { for (i = 1; i <= n; i++) print row[i] }' "$file"
  [ $# -eq 0 ] || printf '%s\n' "$@"
} >"$rows"
{
  cat <<'HEAD'
# Fuzzing runs

Executions of each libFuzzer harness, added up over every recorded run
(`fuzz/run-all.sh -r`). An execution is one input; each harness runs its
entry point twice on it (the repeatability check). The goal is 10 million
executions per harness without a finding.

## Totals

| harness | runs | seconds | executions | findings |
|---|---|---|---|---|
HEAD
  awk -F' *\\| *' '{ n[$3]++; s[$3] += $4; e[$3] += $5; if ($6 != "ok") f[$3]++ }
    END { for (h in n) printf "| %s | %d | %d | %d | %d |\n", h, n[h], s[h], e[h], f[h] + 0 }' "$rows" | sort
  echo
  echo "## Runs"
  echo
  echo "| date | harness | seconds | executions | result |"
  echo "|---|---|---|---|---|"
  cat "$rows"
} >"$tmp"
chmod 644 "$tmp"
mv "$tmp" "$file"
