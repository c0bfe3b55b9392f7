#!/bin/bash
# The engine service's time per file, as the application's jobs meet it: one job through the job
# tool over every package of a folder (optimised copies into a scratch folder), each report line
# stamped as it arrives, so that a file's time is the time since the line before (the first
# includes the service's start). Each figure is the median of SLDC_BENCH_RUNS jobs (default 3).
# Run by hand:
#   bench/service.sh FOLDER
# The job tool is build/tools/sldc-job (it starts the service beside it or in ../service)
# unless SLDC_JOB names another.
set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 FOLDER" >&2
  exit 64
fi
folder=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
job=${SLDC_JOB:-$here/build/tools/sldc-job}
runs=${SLDC_BENCH_RUNS:-3}
if [ ! -x "$job" ]; then
  echo "$0: no job tool at $job (build first)" >&2
  exit 69
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A user of its own: no stored settings, so the balanced profile.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

shopt -s nullglob nocaseglob
files=("$folder"/*.pptx "$folder"/*.pptm "$folder"/*.potx "$folder"/*.ppsx \
       "$folder"/*.docx "$folder"/*.docm "$folder"/*.dotx \
       "$folder"/*.xlsx "$folder"/*.xlsm "$folder"/*.xltx)
if [ "${#files[@]}" -eq 0 ]; then
  echo "$0: no packages in $folder" >&2
  exit 66
fi

# One job; writes "SECONDS STATUS NAME" per file into $work/run-N.txt and the job's whole time
# into $work/job-N.txt.
for ((run = 0; run < runs; run++)); do
  rm -rf "$work/out"
  mkdir -p "$work/out"
  start=$(date +%s.%N)
  previous=$start
  stdbuf -oL "$job" --mode copy-folder --folder "$work/out" "${files[@]}" 2>/dev/null |
    while IFS=$'\t' read -r status _ _ input _; do
      [ "$status" = total ] && break
      now=$(date +%s.%N)
      awk -v a="$previous" -v b="$now" -v s="$status" -v n="$(basename "$input")" \
        'BEGIN { printf "%.3f %s %s\n", b - a, s, n }'
      previous=$now
    done >"$work/run-$run.txt"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' >"$work/job-$run.txt"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-44s %9s  %s\n' file seconds status
for ((i = 1; i <= ${#files[@]}; i++)); do
  name=$(sed -n "${i}p" "$work/run-0.txt" | cut -d' ' -f3-)
  status=$(sed -n "${i}p" "$work/run-0.txt" | cut -d' ' -f2)
  seconds=$(for ((run = 0; run < runs; run++)); do sed -n "${i}p" "$work/run-$run.txt" | cut -d' ' -f1; done | median)
  printf '%-44.44s %9.3f  %s\n' "$name" "${seconds:-0}" "$status"
done
job_seconds=$(cat "$work"/job-*.txt | median)
printf '%-44s %9.3f  %d files in one job (%.3f s per file)\n' job "$job_seconds" "${#files[@]}" \
  "$(awk -v a="$job_seconds" -v n="${#files[@]}" 'BEGIN { print a / n }')"
