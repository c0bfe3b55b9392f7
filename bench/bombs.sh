#!/bin/bash
# Peak memory and wall time of the engine over hostile packages: media entries that
# inflate to gigabytes of zeros (Word, PowerPoint, Excel; behind a PNG signature, once with
# headers that state a small size) and
# a Word document holding a small TIFF whose header claims 16000 x 16000 pixels; and over
# hostile PDF files (a page tree 30,000 levels deep, content that decodes or parses to far
# more than the file holds, prediction in rows of 2 GB, an object nested past qpdf's depth),
# through the optimiser and through the analyzer. The
# files are written by bench/make_bombs.py into a temporary folder. Run by hand:
#   bench/bombs.sh [ZEROS]
# The drivers are build/tools/sldc-optimize and build/tools/sldc-analyze unless SLDC_TOOL
# and SLDC_ANALYZER name others (for example builds of the code before a change, to compare).
set -u

here=$(cd "$(dirname "$0")/.." && pwd)
tool=${SLDC_TOOL:-$here/build/tools/sldc-optimize}
analyzer=${SLDC_ANALYZER:-$here/build/tools/sldc-analyze}
for program in "$tool" "$analyzer" /usr/bin/time /usr/bin/python3; do
  if [ ! -x "$program" ]; then
    echo "$0: no program at $program (build first; /usr/bin/time gives the peak memory)" >&2
    exit 69
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/bench/make_bombs.py" "$work" "$@" || exit 1

pdfs="page-tree.pdf spaces.pdf spaces-pages.pdf predictor.pdf predictor-image.pdf metadata-predictor.pdf
  nested-arrays.pdf operands.pdf images-drawn.pdf lost-entry.pdf"
printf '%-22s %10s %9s %11s %11s  %s\n' file input_KiB wall_s peak_MiB tmp_peak_MiB outcome
for name in zip-bomb.docx zip-bomb.pptx zip-bomb.xlsx png-bomb.docx png-lying-bomb.docx tiff-claim.docx $pdfs; do
  file=$work/$name
  ext=${name##*.}
  mkdir -p "$work/tmp"
  # The temporary folder's largest size while the run goes on, sampled every 0.1 s.
  (
    peak=0
    while [ ! -e "$work/stop" ]; do
      s=$(du -sk "$work/tmp" 2>/dev/null | cut -f1)
      [ "${s:-0}" -gt "$peak" ] && peak=$s && echo "$peak" >"$work/tmppeak"
      sleep 0.1
    done
  ) &
  watcher=$!
  echo 0 >"$work/tmppeak"
  start=$(date +%s.%N)
  TMPDIR=$work/tmp /usr/bin/time -v -o "$work/time.txt" "$tool" --quiet "$file" "$work/out.$ext" \
    >"$work/report.txt" 2>"$work/trace.txt"
  end=$(date +%s.%N)
  touch "$work/stop"
  wait "$watcher"
  rm -f "$work/stop"
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  state=$(grep -o 'state=[0-9]* error=[0-9]*' "$work/report.txt" | tail -1)
  [ -n "$state" ] || state="no state ($(grep -o 'Command terminated by signal [0-9]*' "$work/time.txt"))"
  # A temporary file of the driver's left beside the output is a fault, whatever the outcome.
  left=$(find "$work" -maxdepth 1 -name '.sldc-*' | wc -l)
  if [ "$left" -ne 0 ]; then
    state="$state, $left temporary file(s) left"
    rm -f "$work"/.sldc-*
  fi
  printf '%-22s %10d %9.2f %11.1f %11.1f  %s\n' "$name" $(( $(stat -c %s "$file") / 1024 )) \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$(awk -v k="${peak:-0}" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$(cat "$work/tmppeak")" 'BEGIN { print k / 1024 }')" "$state"
  rm -rf "$work/tmp" "$work/out.$ext"
done

echo
printf '%-22s %10s %9s %11s  %s\n' analyzed input_KiB wall_s peak_MiB outcome
for name in $pdfs; do
  file=$work/$name
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$work/time.txt" "$analyzer" "$file" >"$work/report.txt" 2>"$work/trace.txt"
  code=$?
  end=$(date +%s.%N)
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  outcome="exit $code"
  grep -q 'Command terminated by signal' "$work/time.txt" && outcome=$(grep -o 'signal [0-9]*' "$work/time.txt")
  if [ "$code" -eq 1 ]; then
    outcome="$outcome: $(sed -n 's/.*analysis failed (code [0-9]*): //p' "$work/trace.txt" | cut -c1-60)"
  fi
  printf '%-22s %10d %9.2f %11.1f  %s\n' "$name" $(( $(stat -c %s "$file") / 1024 )) \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$(awk -v k="${peak:-0}" 'BEGIN { print k / 1024 }')" \
    "$outcome"
done
