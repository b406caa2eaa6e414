#!/usr/bin/env bash
# Fuzzes the JPEG metadata library and the picture road of a download (header, decode,
# resize, JPEG save) for 60 s per target under AddressSanitizer and
# UndefinedBehaviorSanitizer. Usage: tests/fuzz/run.sh <build folder>
# A target is tests/fuzz/<name>_fuzz.cpp, its name in `targets` and a function
# seeds_<name> <seed folder> <output folder> that fills its seed folder. Inputs that once
# stopped a target stay in tests/fuzz/cases/<name>/: each run replays them first, whole, and
# seeds the fuzzing with them. One summary line per target. Exits non-zero on a crash, a hang or a leak; the failing input is kept in
# <build>/fuzz/<name>/. For a local check, FUZZ_SECONDS shortens the runs and FUZZ_TARGETS
# names the targets to run.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath -m "${1:?usage: run.sh <build folder>}")"
targets=(${FUZZ_TARGETS:-segments exif picture})
seconds=${FUZZ_SECONDS:-60}

if ! command -v clang++ >/dev/null 2>&1; then
  for name in "${targets[@]}"; do echo "fuzz $name: skipped (no clang++)"; done
  exit 0
fi

# Tiny JPEG files built byte by byte.
seeds_segments() {
  local app0='\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00'
  local frame='\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00'
  local scan='\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x12\x34\xff\x00\x56\xff\xd9'
  printf "\xff\xd8$app0\xff\xc0$frame$scan" >"$1/baseline.jpg"
  printf "\xff\xd8$app0\xff\xfe\x00\x05abc\xff\xfe\x00\x02\xff\xc0$frame$scan" >"$1/comments.jpg"
  printf "\xff\xd8$app0\xff\xc2$frame$scan" >"$1/progressive.jpg"
  printf "\xff\xd8\xff\xe1\x00\x08Exif\x00\x00\xff\xfe\x00\x00\xff\xc0$frame" >"$1/short.jpg"
  printf 'GIF89a\x01\x00\x01\x00' >"$1/not-a-jpeg.gif"
}

# Camera blocks that Exiv2 writes in both byte orders.
seeds_exif() {
  clang++ -std=c++20 -O1 -w -I "$root" "$root/tests/fuzz/exif_seeds.cpp" -lexiv2 -o "$2/exif_seeds"
  "$2/exif_seeds" "$1"
}

# Small valid files of every picture format, written by the target itself.
seeds_picture() { PICTURE_FUZZ_SEEDS="$1" "$2/picture_fuzz"; }

# What a target is built from besides its own source: the metadata library, or the imaging
# library and the codecs.
sources() {
  case "$1" in
    picture)
      sources=(-I "$root/app" -I "$root/tests" "$root"/app/imaging/*.cpp
        "$root"/app/platform/{failure,file_access}.cpp "$root/tests/support/jpeg_fixture.cpp"
        $(pkg-config --cflags --libs libpng) -ljpeg -lgif) ;;
    *) sources=("$root"/jpegmeta/*.cpp) ;;
  esac
}

fuzz() {
  local name="$1"
  local out="$build/fuzz/$name"
  mkdir -p "$out"
  sources "$name"
  # -O2: the EXIF target ran 950 inputs a second at -O1 and 1,560 at -O2 here, with the same
  # sanitizers; the time goes to copying decoded values, which -O1 leaves out of line.
  clang++ -std=c++20 -g -O2 -Wall -Wextra \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I "$root" "$root/tests/fuzz/${name}_fuzz.cpp" "${sources[@]}" \
    -o "$out/${name}_fuzz"

  # Targets may rewrite files, so work in memory where there is a memory file system.
  local base="${TMPDIR:-/tmp}"
  [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
  local work
  work="$(mktemp -d "$base/$name-fuzz.XXXXXX")"
  mkdir "$work/corpus" "$work/seeds"
  "seeds_$name" "$work/seeds" "$out"

  local rc=0
  local cases="$root/tests/fuzz/cases/$name"
  if [ -d "$cases" ]; then
    cp "$cases"/* "$work/seeds/"
    if ! "$out/${name}_fuzz" "$cases"/* >"$work/log" 2>&1; then
      tail -n 40 "$work/log"
      echo "fuzz $name: FAILED on an input of $cases"
      rm -rf "$work"
      return 1
    fi
  fi
  (cd "$work" && "$out/${name}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/" corpus seeds >"$work/log" 2>&1) || rc=$?

  local runs cov
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n1)"
  cov="$(grep -o 'cov: [0-9]*' "$work/log" | tail -n1 | cut -d' ' -f2)"
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$work/log"
    echo "fuzz $name: FAILED (exit $rc) after ${runs:-?} runs; failing input in $out/"
  else
    echo "fuzz $name: ok, ${runs:-?} runs in $seconds s ($(((${runs:-0} + seconds / 2) / seconds)) per second)," \
      "coverage ${cov:-?}, no crash, hang or leak"
  fi
  rm -rf "$work"
  return "$rc"
}

status=0
for name in "${targets[@]}"; do
  fuzz "$name" || status=1
done
exit "$status"
