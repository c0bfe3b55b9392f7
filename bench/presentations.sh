#!/bin/bash
# Runs the command-line driver over a folder of presentations and prints, per file and in
# total, the bytes in and out, the wall time and the peak memory. Run by hand:
#   bench/presentations.sh FOLDER [--settings FILE.json]
# The driver is build/tools/sldc-optimize unless SLDC_TOOL names another build.
set -u

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 FOLDER [--settings FILE.json]" >&2
  exit 64
fi
folder=$1
shift
here=$(cd "$(dirname "$0")/.." && pwd)
tool=${SLDC_TOOL:-$here/build/tools/sldc-optimize}
if [ ! -x "$tool" ]; then
  echo "$0: no driver at $tool (build first)" >&2
  exit 69
fi
if [ ! -x /usr/bin/time ]; then
  echo "$0: /usr/bin/time is needed for the peak memory" >&2
  exit 69
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-48s %12s %12s %7s %9s %10s  %s\n' file bytes_in bytes_out saved% seconds peak_KiB result
total_in=0
total_out=0
total_time=0
peak_max=0
count=0
shopt -s nullglob nocaseglob
for file in "$folder"/*.pptx "$folder"/*.pptm "$folder"/*.potx "$folder"/*.ppsx; do
  name=$(basename "$file")
  out="$work/out.${name##*.}"
  rm -f "$out"
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$work/time.txt" "$tool" "$@" "$file" "$out" >"$work/log.txt" 2>&1
  end=$(date +%s.%N)
  bytes_in=$(stat -c %s "$file")
  if [ -f "$out" ]; then bytes_out=$(stat -c %s "$out"); else bytes_out=$bytes_in; fi
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  peak=${peak:-0}
  result=$(grep -o 'state=[0-9]* error=[0-9]*' "$work/log.txt" | tail -n 1)
  saved=$(awk -v a="$bytes_in" -v b="$bytes_out" 'BEGIN { printf "%.1f", a ? 100 * (a - b) / a : 0 }')
  printf '%-48.48s %12d %12d %7s %9.2f %10d  %s\n' "$name" "$bytes_in" "$bytes_out" "$saved" "$seconds" "$peak" "${result:-no result}"
  total_in=$((total_in + bytes_in))
  total_out=$((total_out + bytes_out))
  total_time=$(awk -v a="$total_time" -v b="$seconds" 'BEGIN { printf "%.3f", a + b }')
  [ "$peak" -gt "$peak_max" ] && peak_max=$peak
  count=$((count + 1))
done
if [ "$count" -eq 0 ]; then
  echo "$0: no presentations in $folder" >&2
  exit 66
fi
saved=$(awk -v a="$total_in" -v b="$total_out" 'BEGIN { printf "%.1f", a ? 100 * (a - b) / a : 0 }')
printf '%-48s %12d %12d %7s %9.2f %10d  %d files (peak is the largest of any file)\n' total "$total_in" "$total_out" "$saved" "$total_time" "$peak_max" "$count"
