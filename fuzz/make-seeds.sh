#!/usr/bin/env bash
# Assembles the seed inputs of every harness from samples/ and the shared
# real-world corpus into OUT_DIR/<harness>/ (made fresh each time; nothing
# here is committed). Each harness takes a selector byte in front of its
# bytes (see the harness's comment); the seeds carry the selectors that
# matter for each kind of input.
#
#   fuzz/make-seeds.sh OUT_DIR [CORPUS_DIR]
#
# CORPUS_DIR defaults to ../shared/corpus beside the source tree; when it is
# missing, the seeds come from samples/ alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: fuzz/make-seeds.sh OUT_DIR [CORPUS_DIR]}"
corpus="${2:-$root/../shared/corpus}"
[ -d "$corpus" ] || corpus=""

mkdir -p "$out"
for h in print_message_fuzz parser_idoc_fuzz pos_log_fuzz xml_fuzz summary_fuzz localqm_read_fuzz capload_read_fuzz \
  unit_record_fuzz; do
  rm -rf "${out:?}/$h"
  mkdir -p "$out/$h"
done

# seed HARNESS NAME SELECTOR FILE...: the selector byte (two hex digits),
# then the files' bytes, one after the other.
seed() {
  local h="$1" name="$2" sel="$3"
  shift 3
  { printf "\\x$sel"; cat "$@"; } >"$out/$h/$name"
}
# The body of a capture file: without its 364-byte descriptor, if it has one.
body() {
  if [ "$(head -c 2 "$1")" = "MD" ] && [ "$(stat -c %s "$1")" -ge 364 ]; then
    tail -c +365 "$1"
  else
    cat "$1"
  fi
}

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
printf '\0' >"$tmp/zero"

# print_message_fuzz: every capture file and every corpus body, with and
# without the detailed option, with the capture's descriptor or none, and
# shown in the character set the message names (--convert).
inputs=("$root"/samples/*.CAP)
if [ -n "$corpus" ]; then
  inputs+=("$corpus"/mq/*.dat "$corpus"/xml/*.xml)
fi
for f in "${inputs[@]}"; do
  b="$(basename "$f")"
  for sel in 00 01 02 03 10; do seed print_message_fuzz "$sel-$b" "$sel" "$f"; done
done

# parser_idoc_fuzz: the sample definitions with each IDoc body behind them;
# the real definition files alone (their first part, as the harness's
# length limit keeps it), and DELFOR02 with the real flat file.
for f in "$root"/samples/idoc_*.CAP; do
  b="$(basename "$f")"
  body "$f" >"$tmp/body"
  for sel in 00 01; do
    seed parser_idoc_fuzz "$sel-$b" "$sel" "$root/samples/definitions/capview.parser" "$tmp/zero" "$tmp/body"
  done
done
seed parser_idoc_fuzz "01-capview.parser" 01 "$root/samples/definitions/capview.parser"
if [ -n "$corpus" ]; then
  for f in "$corpus"/parser/*.txt; do seed parser_idoc_fuzz "01-$(basename "$f")" 01 "$f"; done
  seed parser_idoc_fuzz "01-delfor02-flat" 01 "$corpus/parser/delfor02.txt" "$tmp/zero" "$corpus"/idoc/*.txt
fi

# pos_log_fuzz: the sample day log.
for f in "$root"/samples/pos_*.CAP; do
  body "$f" >"$tmp/body"
  for sel in 00 01; do seed pos_log_fuzz "$sel-$(basename "$f")" "$sel" "$tmp/body"; done
done

# xml_fuzz: XML bodies for printXML (selector 00); MQRFH headers for the
# MQRFH printer (selector 03: MQRFH, detailed).
for f in "$root"/samples/xml_*.CAP ${corpus:+"$corpus"/xml/*.xml}; do
  body "$f" >"$tmp/body"
  seed xml_fuzz "00-$(basename "$f")" 00 "$tmp/body"
done
for f in "$root"/samples/rfh_*.CAP ${corpus:+"$corpus"/mq/*.dat}; do
  body "$f" >"$tmp/body"
  seed xml_fuzz "03-$(basename "$f")" 03 "$tmp/body"
done

# summary_fuzz: every capture file and corpus body as it is (the harness
# takes each input both as a capture file and as a bare body; no selector).
for f in "${inputs[@]}"; do cp "$f" "$out/summary_fuzz/$(basename "$f")"; done

# localqm_read_fuzz: every capture file as a message file, as it is (no
# selector byte).
for f in "$root"/samples/*.CAP; do cp "$f" "$out/localqm_read_fuzz/$(basename "$f")"; done

# capload_read_fuzz: every capture file as it is, with and without -a.
for f in "$root"/samples/*.CAP; do
  for sel in 00 01; do seed capload_read_fuzz "$sel-$(basename "$f")" "$sel" "$f"; done
done

# unit_record_fuzz: commit records as a commit writes them (no selector
# byte): one persistent put; puts and claims on two queues, a claimed name
# with a space; an empty unit; names of a newline, a space and bytes up to
# 0xff; one record followed by zeros, as a file system may show it.
record() { printf '%b' "$2" >"$out/unit_record_fuzz/$1"; }
record one-put 'unit persistent\nP 5131 2e70303030303030303030303261\nend 1\n'
record two-queues 'unit transient\nP 494e 2e70303030303030303030303037\nP 4f5554 2e70303030303030303030303038\nG 494e 6d31\nG 4f5554 6d73672032\nend 4\n'
record empty 'unit transient\nend 0\n'
record odd-names 'unit persistent\nG 51 0a\nG 51 20\nP 51ff 2e2e2e\nG 7e 01fe7f\nend 4\n'
record zeros-after 'unit persistent\nG 5131 6d31\nend 1\n\0\0\0\0\0\0\0\0'

for h in "$out"/*/; do
  echo "$(basename "$h"): $(find "$h" -type f | wc -l) seeds"
done
