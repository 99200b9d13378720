#!/usr/bin/env bash
# The replay benchmark: one generated web-traffic capture (>= 100 MB) run
# through tk-replay, tshark and ngrep side by side, with time, throughput, peak
# memory and URLs listed for each, and a check that the URL finder reports
# every distinct request URL tshark lists. Then the result-list benchmarks.
# Installs tshark and ngrep when they are missing. Not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TK_BENCH_BUILD:-build/release}
out=build/bench
capture=$out/web-traffic.pcap
size_mb=${TK_BENCH_MB:-110}

need=()
command -v tshark >/dev/null || need+=(tshark)
command -v ngrep >/dev/null || need+=(ngrep)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  # tshark asks whether non-root users may capture; the default (no) is fine.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tk-replay tk-gen-capture bench_results >/dev/null

mkdir -p "$out"
if [ ! -s "$capture" ]; then
  echo "== generating $capture (${size_mb} MB)"
  "$build/bin/tk-gen-capture" --size-mb "$size_mb" "$capture"
fi
bytes=$(stat -c %s "$capture")

# run NAME OUTFILE COMMAND...: wall seconds (best of five, as single runs vary
# a great deal on a shared machine) and peak resident memory of one run. An
# argument @EXCERPTS@ becomes a fresh excerpt folder for each run; the program
# deletes its excerpt files at its next start, so their removal is timed apart
# (cleanup, best of five).
declare -A secs rss cleanup
run() {
  local name=$1 file=$2 best="" bestc="" t0 t1 s args dir
  shift 2
  for i in 1 2 3 4 5; do
    dir="$excerpts/$name.$i"
    args=()
    for a in "$@"; do [ "$a" = @EXCERPTS@ ] && args+=("$dir") || args+=("$a"); done
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$out/$name.time" "${args[@]}" >"$file" 2>"$out/$name.err" || {
      echo "$name failed:"; tail -5 "$out/$name.err"; exit 1; }
    t1=$(date +%s%N)
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    if [ -z "$best" ] || awk -v s="$s" -v b="$best" 'BEGIN { exit !(s < b) }'; then best=$s; fi
    if [ -d "$dir" ]; then
      t0=$(date +%s%N)
      rm -rf "$dir"
      t1=$(date +%s%N)
      s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
      if [ -z "$bestc" ] || awk -v s="$s" -v b="$bestc" 'BEGIN { exit !(s < b) }'; then bestc=$s; fi
    fi
  done
  secs[$name]=$best
  cleanup[$name]=${bestc:-0}
  rss[$name]=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2/1024}' "$out/$name.time")
}

# The harness writes its excerpt files into a folder under TMPDIR; a memory
# file system keeps the disk out of the figures.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
excerpts=$(mktemp -d "${TMPDIR:-/tmp}/tk-bench-XXXXXX")
trap 'rm -rf "$excerpts"' EXIT
echo "excerpt files under $excerpts"

echo "== timing over $capture ($bytes bytes)"
# Warm the page cache so no tool pays for the first read.
cat "$capture" >/dev/null
run replay "$out/replay.out" "$build/bin/tk-replay" --keep-excerpts @EXCERPTS@ --stats "$capture"
run replay-before "$out/replay-before.out" "$build/bin/tk-replay" --keep-excerpts @EXCERPTS@ \
  --before-filters --stats "$capture"
run replay-mm "$out/replay-mm.out" "$build/bin/tk-replay" --keep-excerpts @EXCERPTS@ --filter 1 \
  --remove-duplicates --discard-filtered --stats "$capture"
run tshark "$out/tshark.out" tshark -r "$capture" -Y http.request -T fields -e http.request.full_uri
run ngrep "$out/ngrep.out" ngrep -q -I "$capture" 'http://|www\.'

count() { wc -l <"$1" | tr -d ' '; }
urls_replay=$(count "$out/replay.out")
urls_before=$(count "$out/replay-before.out")
urls_mm=$(count "$out/replay-mm.out")
urls_tshark=$(count "$out/tshark.out")
urls_ngrep=$(grep -c '^T ' "$out/ngrep.out" || true)

mbps() { awk -v b="$bytes" -v s="$1" 'BEGIN { if (s > 0) printf "%.1f", b / 1e6 / s; else print "inf" }'; }
printf '%-34s %9s %9s %9s %10s %10s\n' tool seconds MB/s cleanup peak-MB listed
row() {
  printf '%-34s %9s %9s %9s %10s %10s\n' "$1" "${secs[$2]}" "$(mbps "${secs[$2]}")" \
    "${cleanup[$2]}" "${rss[$2]}" "$3"
}
row "tk-replay (Show All)" replay "$urls_replay entries"
row "tk-replay (before filters)" replay-before "$urls_before URLs"
row "tk-replay (Multimedia, no dups)" replay-mm "$urls_mm entries"
row "tshark -Y http.request" tshark "$urls_tshark URIs"
row "ngrep 'http://|www\\.'" ngrep "$urls_ngrep packets"
echo "-- tk-replay summary lines"
grep -h '^packets' "$out/replay.err" "$out/replay-before.err" "$out/replay-mm.err"

ratio() { awk -v a="${secs[$1]}" -v b="${secs[$2]}" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "inf" }'; }
# With the excerpt files' removal added to the harness's time.
ratioc() {
  awk -v a="${secs[$1]}" -v b="${secs[$2]}" -v c="${cleanup[$2]}" \
    'BEGIN { if (b + c > 0) printf "%.1f", a / (b + c); else print "inf" }'
}
echo "-- speed-up of tk-replay (before filters / Show All): tshark $(ratio tshark replay-before)x / $(ratio tshark replay)x," \
  "ngrep $(ratio ngrep replay-before)x / $(ratio ngrep replay)x"
echo "-- the same with the cleanup counted: tshark $(ratioc tshark replay-before)x / $(ratioc tshark replay)x," \
  "ngrep $(ratioc ngrep replay-before)x / $(ratioc ngrep replay)x"

echo "== every distinct request URL tshark lists, reported by the finder before the filters"
sort -u "$out/tshark.out" | sed '/^$/d' >"$out/tshark.sorted"
sort -u "$out/replay-before.out" >"$out/replay-before.sorted"
missing=$(comm -23 "$out/tshark.sorted" "$out/replay-before.sorted" | wc -l | tr -d ' ')
echo "distinct tshark URIs: $(count "$out/tshark.sorted"), missing from the finder's reports: $missing"
if [ "$missing" -ne 0 ]; then
  comm -23 "$out/tshark.sorted" "$out/replay-before.sorted" | head -20
  exit 1
fi

echo "== result-list benchmarks"
"$build/bin/bench_results"
