#!/bin/bash
# Makes a presentation larger by copying its slides (1, 8, 32 and 128 copies, each copy's
# pictures with bytes of their own) and runs the command-line driver over each size with
# the pictures one after another (SLDC_PICTURE_THREADS=1) and with the default threads.
# Prints the peak memory and the wall time of each, lowest and highest over RUNS runs
# (3 unless set), and whether the default's highest peak stays within twice the
# one-thread lowest peak plus 64 MiB. Run by hand:
#   bench/slide_copies.sh [DECK.pptx] [COPIES...]     ("" for the default deck)
# The deck is $SLDC_CORPUS/pptx/at.ecodesign.www_downloads_Vertiefungsvortrag_elektronik.pptx
# (34 slides, 32 JPEG and PNG pictures on them) unless given; the driver is
# build/tools/sldc-optimize unless SLDC_TOOL names another build.
set -u

here=$(cd "$(dirname "$0")/.." && pwd)
tool=${SLDC_TOOL:-$here/build/tools/sldc-optimize}
runs=${RUNS:-3}
if [ -n "${1:-}" ]; then
  deck=$1
else
  : "${SLDC_CORPUS:?give a deck or set SLDC_CORPUS}"
  deck=$SLDC_CORPUS/pptx/at.ecodesign.www_downloads_Vertiefungsvortrag_elektronik.pptx
fi
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 1 8 32 128
if [ ! -f "$deck" ]; then
  echo "usage: $0 [DECK.pptx] [COPIES...] (no deck at $deck)" >&2
  exit 64
fi
if [ ! -x "$tool" ]; then
  echo "$0: no driver at $tool (build first)" >&2
  exit 69
fi
if [ ! -x /usr/bin/time ]; then
  echo "$0: /usr/bin/time is needed for the peak memory" >&2
  exit 69
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sldc-copies-XXXXXX")
trap 'rm -rf "$work"' EXIT

# run COPIES THREADS: prints "lowest_peak_KiB highest_peak_KiB lowest_s highest_s result".
run() {
  local input="$work/deck$1.pptx" out="$work/out.pptx" n peaks="" times="" result=""
  for ((n = 0; n < runs; ++n)); do
    rm -f "$out"
    SLDC_PICTURE_THREADS=$2 /usr/bin/time -v -o "$work/time.txt" "$tool" --quiet "$input" "$out" >"$work/log.txt" 2>&1
    peaks="$peaks $(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")"
    times="$times $(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt" |
      awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s }')"
    result=$(grep -o 'state=[0-9]* error=[0-9]*' "$work/log.txt" | tail -n 1)
  done
  echo "$peaks" | tr ' ' '\n' | sed '/^$/d' | sort -n | sed -n '1p;$p' | tr '\n' ' '
  echo "$times" | tr ' ' '\n' | sed '/^$/d' | sort -g | sed -n '1p;$p' | tr '\n' ' '
  echo "${result:-no_result}" | tr ' ' '_'
}

echo "deck: $(basename "$deck"); driver: $tool; $runs runs each"
printf '%7s %9s %8s %-15s %-13s %-15s %-13s %8s  %s\n' copies MB_in pictures "1 thread MiB" "1 thread s" "default MiB" "default s" bound_MiB within
status=0
for copies in "$@"; do
  made=$(python3 "$here/bench/make_slide_copies.py" "$deck" "$work/deck$copies.pptx" "$copies") || exit 1
  pictures=$(unzip -l "$work/deck$copies.pptx" | grep -ciE '/media/[^ ]*\.(jpe?g|png)$')
  read -r one_lo one_hi one_tlo one_thi one_result <<<"$(run "$copies" 1)"
  read -r all_lo all_hi all_tlo all_thi all_result <<<"$(run "$copies" "")"
  bound=$((2 * one_lo / 1024 + 64))
  within=yes
  [ $((all_hi / 1024)) -le "$bound" ] || { within=no; status=1; }
  [ "$one_result" = "state=1_error=0" ] && [ "$all_result" = "state=1_error=0" ] || within="$within ($one_result, $all_result)"
  printf '%7d %9.1f %8d %-15s %-13s %-15s %-13s %8d  %s\n' "$copies" \
    "$(awk -v b="$(stat -c %s "$work/deck$copies.pptx")" 'BEGIN { printf "%.1f", b / 1048576 }')" "$pictures" \
    "$((one_lo / 1024))-$((one_hi / 1024))" "$one_tlo-$one_thi" "$((all_lo / 1024))-$((all_hi / 1024))" "$all_tlo-$all_thi" \
    "$bound" "$within"
  : "$made"
done
exit $status
