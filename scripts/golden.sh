#!/usr/bin/env bash
# Makes the captures of the golden listings again (the generators are
# deterministic: the same files come out) and rewrites every listing from this
# tree's tk-replay. A commit that changes a listing says why.
# TK_GOLDEN_BUILD names the build tree (build/release by default).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TK_GOLDEN_BUILD:-build/release}
dir=tests/golden
captures=$dir/captures
bin=$build/bin

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tk-replay tk-gen-capture tk-gen-lossy >/dev/null

# The generated profiles, small, at a fixed seed.
seed=41
"$bin/tk-gen-capture" --profile web --size-mb 0.1 --connections 3 --seed $seed "$captures/web.pcap"
for profile in vhost eth; do
  "$bin/tk-gen-capture" --profile $profile --size-mb 0.1 --connections 6 --seed $seed \
    "$captures/$profile.pcap"
done
# A listener's stream runs for minutes: its first 300 KB.
whole=$(mktemp "${TMPDIR:-/tmp}/tk-golden-stream-XXXXXX.pcap")
trap 'rm -f "$whole"' EXIT
"$bin/tk-gen-capture" --profile stream --size-mb 0.1 --connections 2 --seed $seed "$whole"
"$bin/tk-gen-lossy" head "$whole" 300 "$captures/stream.pcap"

# Lost and crowded traffic, each crowd beside the same capture without it.
for kind in drop-chunked drop-sized drop-closed drop-stations chunk-per-segment cut-end; do
  "$bin/tk-gen-lossy" $kind "$captures/$kind.pcap"
done
"$bin/tk-gen-lossy" datagrams 4096 "$captures/datagrams.pcap"
"$bin/tk-gen-lossy" datagrams 0 "$captures/datagrams-none.pcap"
"$bin/tk-gen-lossy" strangers 65 "$captures/strangers.pcap"
"$bin/tk-gen-lossy" strangers 0 "$captures/strangers-none.pcap"

rm -f "$dir"/listings/*.txt
for capture in "$captures"/*.pcap; do
  bash "$dir/check.sh" --write "$bin/tk-replay" "$capture" "$dir/listings"
done
ls -l "$captures"
git status --short -- "$dir"
