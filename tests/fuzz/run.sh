#!/usr/bin/env bash
# Fuzzes the JPEG segment reader and writer for 60 s under AddressSanitizer and
# UndefinedBehaviorSanitizer. Usage: tests/fuzz/run.sh <build folder>
# Exits non-zero on a crash, a hang or a leak; the failing input is kept in <build>/fuzz/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath -m "${1:?usage: run.sh <build folder>}")"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz segments: skipped (no clang++)"
  exit 0
fi

out="$build/fuzz"
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -Wall -Wextra \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I "$root" "$root"/jpegmeta/*.cpp "$root/tests/fuzz/segments_fuzz.cpp" \
  -o "$out/segments_fuzz"

# Every run rewrites a file, so work in memory where there is a memory file system.
base="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work="$(mktemp -d "$base/segments-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/seeds"

app0='\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00'
frame='\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00'
scan='\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x12\x34\xff\x00\x56\xff\xd9'
printf "\xff\xd8$app0\xff\xc0$frame$scan" >"$work/seeds/baseline.jpg"
printf "\xff\xd8$app0\xff\xfe\x00\x05abc\xff\xfe\x00\x02\xff\xc0$frame$scan" >"$work/seeds/comments.jpg"
printf "\xff\xd8$app0\xff\xc2$frame$scan" >"$work/seeds/progressive.jpg"
printf "\xff\xd8\xff\xe1\x00\x08Exif\x00\x00\xff\xfe\x00\x00\xff\xc0$frame" >"$work/seeds/short.jpg"
printf 'GIF89a\x01\x00\x01\x00' >"$work/seeds/not-a-jpeg.gif"

cd "$work"
set +e
"$out/segments_fuzz" -max_total_time=60 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/" corpus seeds >"$work/log" 2>&1
rc=$?
set -e

runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n1)"
cov="$(grep -o 'cov: [0-9]*' "$work/log" | tail -n1 | cut -d' ' -f2)"
if [ "$rc" -ne 0 ]; then
  tail -n 40 "$work/log"
  echo "fuzz segments: FAILED (exit $rc) after ${runs:-?} runs; failing input in $out/"
  exit "$rc"
fi
echo "fuzz segments: ok, ${runs:-?} runs in 60 s, coverage ${cov:-?}, no crash, hang or leak"
