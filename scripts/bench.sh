#!/usr/bin/env bash
# The replay benchmark, on two generated captures (>= 100 MB each): "web"
# (every site its own address) and "vhost" (many host names behind one
# address, six parallel connections per visit, 64 KB loopback segments). Each
# is run through tk-replay, tshark and ngrep side by side, with time,
# throughput, peak memory and URLs listed for each; the finder's reports are
# checked against the URLs the generator wrote (tk-check-urls) and against the
# request URLs tshark lists. Then the result-list benchmarks.
# Installs tshark and ngrep when they are missing. Not part of scripts/test.sh.
# TK_BENCH_MB sets the capture size, TK_BENCH_PROFILES the profiles to run
# ("eth": the vhost traffic in Ethernet-sized frames only; "stream": radio
# listeners, audio with ICY metadata; "site": a few sites browsed page after
# page by several clients, whose pages share most of their links, so that
# most reports repeat one made before, as on real sites), TK_BENCH_FLOODS=0
# leaves out the hostile captures (floods below). TK_BENCH_BEFORE names other
# trees' tk-replay programs (separated by blanks): the default view of each is
# timed beside this one's, in the same run.
# Each row gives the best and the median of five runs and the load average
# when the runs began.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TK_BENCH_BUILD:-build/release}
out=build/bench
size_mb=${TK_BENCH_MB:-110}
profiles=${TK_BENCH_PROFILES:-web vhost eth stream site}
read -r -a befores <<<"${TK_BENCH_BEFORE:-}"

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
cmake --build "$build" --target tk-replay tk-gen-capture tk-check-urls bench_results >/dev/null

mkdir -p "$out"

# run NAME OUTFILE COMMAND...: wall seconds (best of five, as single runs vary
# a great deal on a shared machine) and peak resident memory of one run. An
# argument @EXCERPTS@ becomes a fresh excerpt folder for each run; the program
# deletes its excerpt files at its next start, so their removal is timed apart
# (cleanup, best of five).
declare -A secs rss cleanup median load
run() {
  local name=$1 file=$2 best="" bestc="" t0 t1 s args dir times=()
  shift 2
  load[$name]=$(cut -d' ' -f1 /proc/loadavg)
  for i in 1 2 3 4 5; do
    dir="$excerpts/$name.$i"
    args=()
    for a in "$@"; do [ "$a" = @EXCERPTS@ ] && args+=("$dir") || args+=("$a"); done
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$out/$name.time" "${args[@]}" >"$file" 2>"$out/$name.err" || {
      echo "$name failed:"; tail -5 "$out/$name.err"; exit 1; }
    t1=$(date +%s%N)
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    times+=("$s")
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
  median[$name]=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 3p)
  cleanup[$name]=${bestc:-0}
  rss[$name]=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2/1024}' "$out/$name.time")
}

# The harness writes its excerpt files into a folder under TMPDIR; a memory
# file system keeps the disk out of the figures.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
excerpts=$(mktemp -d "${TMPDIR:-/tmp}/tk-bench-XXXXXX")
trap 'rm -rf "$excerpts"' EXIT
echo "excerpt files under $excerpts"

failed=0
summary=()

# bench_before PROFILE CAPTURE: the default view of the other trees' tk-replay,
# each listing compared with this tree's.
bench_before() {
  local profile=$1 capture=$2 p=$out/$1 k=0 b
  for b in "${befores[@]}"; do
    k=$((k + 1))
    run $profile-mm-before$k "$p-mm-before$k.out" "$b" --keep-excerpts @EXCERPTS@ --filter 1 \
      --remove-duplicates --discard-filtered --stats "$capture"
    if ! cmp -s "$p-mm.out" "$p-mm-before$k.out"; then
      echo "$profile: the default view lists otherwise than $b"
      failed=1
    fi
  done
}

# bench PROFILE: generates the profile's capture (and its truth file) once,
# times every tool over it and checks what the finder reported.
bench() {
  local profile=$1
  local capture=$out/$profile-traffic.pcap truth=$out/$profile-traffic.truth p=$out/$profile
  # A capture of another size, from before the truth files or from an older
  # generator is made again.
  if [ ! -s "$capture" ] || [ ! -s "$truth" ] || [ "$(cat "$capture.mb" 2>/dev/null)" != "$size_mb" ] ||
    [ "$build/bin/tk-gen-capture" -nt "$capture" ]; then
    echo "== generating $capture (${size_mb} MB, profile $profile)"
    "$build/bin/tk-gen-capture" --profile "$profile" --truth "$truth" --size-mb "$size_mb" "$capture"
    echo "$size_mb" >"$capture.mb"
  fi
  local bytes
  bytes=$(stat -c %s "$capture")

  echo "== $profile: timing over $capture ($bytes bytes)"
  # Warm the page cache so no tool pays for the first read.
  cat "$capture" >/dev/null
  run $profile-replay "$p-replay.out" "$build/bin/tk-replay" --keep-excerpts @EXCERPTS@ --stats "$capture"
  run $profile-before "$p-before.out" "$build/bin/tk-replay" --keep-excerpts @EXCERPTS@ \
    --before-filters --stats "$capture"
  run $profile-mm "$p-mm.out" "$build/bin/tk-replay" --keep-excerpts @EXCERPTS@ --filter 1 \
    --remove-duplicates --discard-filtered --stats "$capture"
  bench_before $profile "$capture"
  run $profile-tshark "$p-tshark.out" tshark -r "$capture" -Y http.request -T fields -e http.request.full_uri
  run $profile-ngrep "$p-ngrep.out" ngrep -q -I "$capture" 'http://|www\.'

  count() { wc -l <"$1" | tr -d ' '; }
  mbps() { awk -v b="$bytes" -v s="$1" 'BEGIN { if (s > 0) printf "%.1f", b / 1e6 / s; else print "inf" }'; }
  row() {
    printf '%-34s %9s %9s %9s %9s %9s %10s %6s %10s\n' "$1" "${secs[$2]}" "${median[$2]}" \
      "$(mbps "${secs[$2]}")" "$(mbps "${median[$2]}")" "${cleanup[$2]}" "${rss[$2]}" \
      "${load[$2]}" "$3"
  }
  printf '%-34s %9s %9s %9s %9s %9s %10s %6s %10s\n' tool best-s median-s MB/s med-MB/s \
    cleanup peak-MB load listed
  row "tk-replay (Show All)" $profile-replay "$(count "$p-replay.out") entries"
  row "tk-replay (before filters)" $profile-before "$(count "$p-before.out") URLs"
  row "tk-replay (Multimedia, no dups)" $profile-mm "$(count "$p-mm.out") entries"
  local k
  for k in $(seq 1 ${#befores[@]}); do
    row "before $k: (Multimedia, no dups)" $profile-mm-before$k "$(count "$p-mm-before$k.out") entries"
  done
  row "tshark -Y http.request" $profile-tshark "$(count "$p-tshark.out") URIs"
  row "ngrep 'http://|www\\.'" $profile-ngrep "$(grep -c '^T ' "$p-ngrep.out" || true) packets"
  echo "-- tk-replay summary lines"
  grep -h '^packets' "$out/$profile-replay.err" "$out/$profile-before.err" "$out/$profile-mm.err"

  ratio() { awk -v a="${secs[$1]}" -v b="${secs[$2]}" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "inf" }'; }
  ratiom() { awk -v a="${median[$1]}" -v b="${median[$2]}" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "inf" }'; }
  # With the excerpt files' removal added to the harness's time.
  ratioc() {
    awk -v a="${secs[$1]}" -v b="${secs[$2]}" -v c="${cleanup[$2]}" \
      'BEGIN { if (b + c > 0) printf "%.1f", a / (b + c); else print "inf" }'
  }
  local line="$profile: speed-up of tk-replay (before filters / Show All / Multimedia, no dups):"
  line+=" tshark $(ratio $profile-tshark $profile-before)x / $(ratio $profile-tshark $profile-replay)x"
  line+=" / $(ratio $profile-tshark $profile-mm)x,"
  line+=" ngrep $(ratio $profile-ngrep $profile-before)x / $(ratio $profile-ngrep $profile-replay)x"
  line+=" / $(ratio $profile-ngrep $profile-mm)x"
  echo "-- $line"
  summary+=("$line")
  line="$profile: the same in the median: tshark $(ratiom $profile-tshark $profile-before)x"
  line+=" / $(ratiom $profile-tshark $profile-replay)x / $(ratiom $profile-tshark $profile-mm)x,"
  line+=" ngrep $(ratiom $profile-ngrep $profile-before)x / $(ratiom $profile-ngrep $profile-replay)x"
  line+=" / $(ratiom $profile-ngrep $profile-mm)x"
  echo "-- $line"
  summary+=("$line")
  for k in $(seq 1 ${#befores[@]}); do
    line="$profile: before $k (Multimedia, no dups; ${befores[k - 1]}): best tshark"
    line+=" $(ratio $profile-tshark $profile-mm-before$k)x ngrep $(ratio $profile-ngrep $profile-mm-before$k)x,"
    line+=" median tshark $(ratiom $profile-tshark $profile-mm-before$k)x"
    line+=" ngrep $(ratiom $profile-ngrep $profile-mm-before$k)x, peak ${rss[$profile-mm-before$k]} MB"
    echo "-- $line"
    summary+=("$line")
  done
  echo "-- the same with the cleanup counted: tshark $(ratioc $profile-tshark $profile-before)x" \
    "/ $(ratioc $profile-tshark $profile-replay)x / $(ratioc $profile-tshark $profile-mm)x," \
    "ngrep $(ratioc $profile-ngrep $profile-before)x / $(ratioc $profile-ngrep $profile-replay)x" \
    "/ $(ratioc $profile-ngrep $profile-mm)x"

  echo "== $profile: the finder's reports before the filters against the URLs the generator wrote"
  # Goals: >= 99% of the absolute URLs, every request with its own host,
  # every joined link as a browser fetches it, nothing listed that was not written.
  if ! "$build/bin/tk-check-urls" --goals --show 5 "$truth" "$p-before.out" | tee "$p-coverage.txt"; then
    failed=1
  fi
  summary+=("$profile coverage: $(awk '/^(absolute|request|relative)/ { printf "%s %s, ", $1, $NF }
    /^listed/ { printf "not written %s", $NF }' "$p-coverage.txt")")

  echo "== $profile: every distinct request URL tshark lists, reported by the finder before the filters"
  # The finder lists a URL without its last "/" (a folder's page).
  sed -e '/^$/d' -e 's|\(.\)/$|\1|' "$p-tshark.out" | sort -u >"$p-tshark.sorted"
  sort -u "$p-before.out" >"$p-before.sorted"
  local missing
  missing=$(comm -23 "$p-tshark.sorted" "$p-before.sorted" | wc -l | tr -d ' ')
  echo "distinct tshark URIs: $(count "$p-tshark.sorted"), missing from the finder's reports: $missing"
  if [ "$missing" -ne 0 ]; then
    comm -23 "$p-tshark.sorted" "$p-before.sorted" | head -20
    failed=1
  fi
}

# floods: hostile captures (tk-gen-flood), each followed by an ordinary
# connection whose playlist URL must still be listed. N one-byte segments
# behind a one-byte gap are timed against the same frames in order (goal: at
# most 1.5x at N = 20,000 and 80,000, so the time grows linearly with N); the
# peak memory under each flood is to stay under 150 MB. The requests of the
# "asks" flood are listed before the filters (as entries they would reach the
# result cap). tk-replay takes packets as fast as it reads them, so the
# monitor's queue never fills here: its byte bound is shown by its unit test
# (Monitor_test, QueueOfLargeFramesIsBoundedByBytesAndDropsAreCounted).
floods() {
  local entry kind n opt name f ok r
  local floodlist=("gap 20000" "order 20000" "gap 80000" "order 80000" "asks 4096 --before-filters")
  cmake --build "$build" --target tk-gen-flood >/dev/null
  echo "== floods"
  for entry in "${floodlist[@]}"; do
    read -r kind n opt <<<"$entry"
    name=flood-$kind-$n
    f=$out/$name.pcap
    if [ ! -s "$f" ] || [ "$build/bin/tk-gen-flood" -nt "$f" ]; then
      "$build/bin/tk-gen-flood" "$kind" "$n" "$f"
    fi
    run "$name" "$out/$name.out" "$build/bin/tk-replay" --keep-excerpts @EXCERPTS@ $opt --stats "$f"
  done
  printf '%-34s %9s %10s %12s\n' flood seconds peak-MB "after listed"
  for entry in "${floodlist[@]}"; do
    read -r kind n opt <<<"$entry"
    name=flood-$kind-$n
    ok=no
    grep -q 'http://after\.example:8000/live\.mp3' "$out/$name.out" && ok=yes
    printf '%-34s %9s %10s %12s\n' "$kind $n" "${secs[$name]}" "${rss[$name]}" "$ok"
    [ "$ok" = yes ] || failed=1
    awk -v m="${rss[$name]}" 'BEGIN { exit !(m < 150) }' || failed=1
  done
  local line="floods: one-byte segments behind a gap / in order:"
  for n in 20000 80000; do
    r=$(awk -v a="${secs[flood-gap-$n]}" -v b="${secs[flood-order-$n]}" \
      'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }')
    line+=" N=$n ${r}x"
    awk -v r="$r" 'BEGIN { exit !(r <= 1.5) }' || failed=1
  done
  line+="; peak MB gap/order/asks: ${rss[flood-gap-80000]} / ${rss[flood-order-80000]}"
  line+=" / ${rss[flood-asks-4096]}"
  echo "-- $line"
  summary+=("$line")
}

# bench_url_flood: peak memory of the default view under distinct long links
# that the filters turn down (each is remembered, within a byte bound).
bench_url_flood() {
  local capture=$out/urlflood.pcap
  if [ ! -s "$capture" ] || [ "$build/bin/tk-gen-capture" -nt "$capture" ]; then
    "$build/bin/tk-gen-capture" --profile urlflood --size-mb 400 "$capture"
  fi
  run urlflood-mm "$out/urlflood-mm.out" "$build/bin/tk-replay" --keep-excerpts @EXCERPTS@ --filter 1 \
    --remove-duplicates --discard-filtered --stats "$capture"
  run urlflood-before "$out/urlflood-before.out" "$build/bin/tk-replay" --keep-excerpts @EXCERPTS@ \
    --before-filters --stats "$capture"
  local line="url flood (400 MB of distinct 2 KB links): default view peak ${rss[urlflood-mm]} MB"
  line+=" (before the filters ${rss[urlflood-before]} MB), median ${median[urlflood-mm]} s, load ${load[urlflood-mm]}"
  echo "== $line"
  summary+=("$line")
  awk -v m="${rss[urlflood-mm]}" 'BEGIN { exit !(m < 150) }' || failed=1
}

for profile in $profiles; do bench "$profile"; done
if [ "${TK_BENCH_FLOODS:-1}" != 0 ]; then
  floods
  bench_url_flood
fi

echo "== summary"
printf '%s\n' "${summary[@]}"

echo "== result-list benchmarks"
"$build/bin/bench_results"
exit $failed
