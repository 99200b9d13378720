#!/usr/bin/env bash
# Replays one capture of the golden set in each listing mode and compares what
# tk-replay prints with the stored listing byte for byte; a difference is shown
# as a unified diff. With --write the stored listings are rewritten instead.
# usage: check.sh [--write] TK_REPLAY CAPTURE.pcap LISTINGS_DIR
set -uo pipefail

write=0
if [ "${1:-}" = --write ]; then
  write=1
  shift
fi
if [ $# -ne 3 ]; then
  echo "usage: $0 [--write] TK_REPLAY CAPTURE.pcap LISTINGS_DIR" >&2
  exit 2
fi
replay=$1
capture=$2
listings=$3
name=$(basename "$capture" .pcap)

# mode name | tk-replay options: before the filters, Show All, the default
# view, advanced mode with every simplification.
modes=(
  "before-filters|--before-filters"
  "show-all|--filter 0"
  "default|--filter 1 --remove-duplicates --discard-filtered"
  "advanced|--filter 3 --remove-duplicates --advanced"
)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tk-golden-XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0
for m in "${modes[@]}"; do
  mode=${m%%|*}
  read -ra args <<<"${m#*|}"
  got=$tmp/$name.$mode.txt
  want=$listings/$name.$mode.txt
  # A still clock: a replay slowed by a loaded machine (or a sanitizer) must
  # not age a buffer or a gap and list otherwise.
  "$replay" --still-clock "${args[@]}" "$capture" >"$got" 2>"$tmp/stderr"
  rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "$name, $mode: tk-replay ended with status $rc"
    cat "$tmp/stderr"
    failed=1
    continue
  fi
  if [ "$write" -eq 1 ]; then
    cp "$got" "$want" || failed=1
  elif ! diff -u --label "$want" --label "$name.$mode as this tree lists it" "$want" "$got"; then
    failed=1
  fi
done
exit "$failed"
