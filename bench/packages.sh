#!/bin/bash
# Engine against floor on a folder of packages (presentations, documents, workbooks): per
# file and in total, the engine's wall time through the command-line driver, the floor's
# (every entry read once, every XML part parsed once, every JPEG and PNG decoded and
# re-encoded once, by build/bench/sldc-package-floor), their ratio, and each one's peak
# memory. Each time is the median of SLDC_BENCH_RUNS runs (default 3). Run by hand:
#   bench/packages.sh FOLDER [--settings FILE.json]
# The driver is build/tools/sldc-optimize and the floor build/bench/sldc-package-floor
# unless SLDC_TOOL and SLDC_FLOOR name others.
set -u

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 FOLDER [--settings FILE.json]" >&2
  exit 64
fi
folder=$1
shift
here=$(cd "$(dirname "$0")/.." && pwd)
tool=${SLDC_TOOL:-$here/build/tools/sldc-optimize}
floor=${SLDC_FLOOR:-$here/build/bench/sldc-package-floor}
runs=${SLDC_BENCH_RUNS:-3}
for program in "$tool" "$floor" /usr/bin/time; do
  if [ ! -x "$program" ]; then
    echo "$0: no program at $program (build first; /usr/bin/time gives the peak memory)" >&2
    exit 69
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# median SECONDS...: the middle value (the lower middle for an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure OUT_SECONDS_VAR OUT_PEAK_VAR COMMAND...: median wall time and largest peak KiB.
measure() {
  local seconds_var=$1 peak_var=$2
  shift 2
  local times=() peak=0 run start end p
  for ((run = 0; run < runs; run++)); do
    rm -f "$work/out"
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/log.txt" 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
    p=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    [ "${p:-0}" -gt "$peak" ] && peak=$p
  done
  printf -v "$seconds_var" '%s' "$(median "${times[@]}")"
  printf -v "$peak_var" '%s' "$peak"
}

printf '%-44s %9s %9s %7s %10s %10s  %s\n' file engine_s floor_s ratio engine_MiB floor_MiB result
total_engine=0
total_floor=0
peak_engine=0
peak_floor=0
count=0
shopt -s nullglob nocaseglob
for file in "$folder"/*.pptx "$folder"/*.pptm "$folder"/*.potx "$folder"/*.ppsx \
            "$folder"/*.docx "$folder"/*.docm "$folder"/*.dotx \
            "$folder"/*.xlsx "$folder"/*.xlsm "$folder"/*.xltx; do
  name=$(basename "$file")
  measure engine engine_peak "$tool" "$@" "$file" "$work/out"
  result=$(grep -o 'state=[0-9]* error=[0-9]*' "$work/log.txt" | tail -n 1)
  measure floor_s floor_peak "$floor" "$file"
  ratio=$(awk -v a="$engine" -v b="$floor_s" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  printf '%-44.44s %9.3f %9.3f %7s %10.1f %10.1f  %s\n' "$name" "$engine" "$floor_s" "$ratio" \
    "$(awk -v k="$engine_peak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$floor_peak" 'BEGIN { print k / 1024 }')" \
    "${result:-no result}"
  total_engine=$(awk -v a="$total_engine" -v b="$engine" 'BEGIN { printf "%.3f", a + b }')
  total_floor=$(awk -v a="$total_floor" -v b="$floor_s" 'BEGIN { printf "%.3f", a + b }')
  [ "$engine_peak" -gt "$peak_engine" ] && peak_engine=$engine_peak
  [ "$floor_peak" -gt "$peak_floor" ] && peak_floor=$floor_peak
  count=$((count + 1))
done
if [ "$count" -eq 0 ]; then
  echo "$0: no packages in $folder" >&2
  exit 66
fi
ratio=$(awk -v a="$total_engine" -v b="$total_floor" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
printf '%-44s %9.3f %9.3f %7s %10.1f %10.1f  %d files (peaks are the largest of any file)\n' total \
  "$total_engine" "$total_floor" "$ratio" "$(awk -v k="$peak_engine" 'BEGIN { print k / 1024 }')" \
  "$(awk -v k="$peak_floor" 'BEGIN { print k / 1024 }')" "$count"
