#!/bin/bash
# Peak memory and wall time of the engine over hostile packages: media entries that
# inflate to gigabytes of zeros (Word, PowerPoint, Excel; behind a PNG signature, once with
# headers that state a small size),
# a Word document holding a small TIFF whose header claims 16000 x 16000 pixels, and parts
# whose elements nest DEPTH deep (the document, its relationships, the content types, a
# slide, a sheet, a drawing, a PDF's XMP metadata; one document 1000000 deep) or stay just
# within the engine's bound over 4 MB; JPEG pictures of a few hundred bytes whose frame header
# claims 16384 x 16384 pixels, alone, in a PowerPoint package and in a PowerPoint 97-2003 file;
# a photograph-like JPEG cut short; a real 16384 x 16384 PNG of a few MB, alone, three times on
# a slide and with an opaque alpha channel; a real 16384 x 16384 TIFF in a Word document. The
# files are written by bench/make_bombs.py (and the 97-2003 one by build/bench/sldc-ppt97-picture)
# into a temporary folder; and hostile PDF files (a page tree 30,000 levels deep, content that
# decodes or parses to far more than the file holds, prediction in rows of 2 GB, an object nested
# past qpdf's depth), through the optimiser and through the analyzer.
# A run still going after SLDC_BOMB_SECONDS (60) gets SIGTERM, which cancels it; the
# sigterm_s column says how long it then took to end (a run that outlives it by 300 s is
# killed); a last row sends it to the longest parse within the bound half a second in. Run by
# hand:
#   bench/bombs.sh [ZEROS [DEPTH]]
# The drivers are build/tools/sldc-optimize and build/tools/sldc-analyze unless SLDC_TOOL
# and SLDC_ANALYZER name others (for example builds of the code before a change, to compare).
set -u

here=$(cd "$(dirname "$0")/.." && pwd)
tool=${SLDC_TOOL:-$here/build/tools/sldc-optimize}
ppt97=${SLDC_PPT97_WRITER:-$here/build/bench/sldc-ppt97-picture}
analyzer=${SLDC_ANALYZER:-$here/build/tools/sldc-analyze}
for program in "$tool" "$analyzer" "$ppt97" /usr/bin/time /usr/bin/python3 /usr/bin/cjpeg; do
  if [ ! -x "$program" ]; then
    echo "$0: no program at $program (build first; /usr/bin/time gives the peak memory)" >&2
    exit 69
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/bench/make_bombs.py" "$work" "$@" || exit 1
"$ppt97" "$work/jpeg-claim.ppt" "$work/jpeg-claim.jpg" || exit 1

limit=${SLDC_BOMB_SECONDS:-60}
# One run: the file, the seconds after which it gets SIGTERM, and its name in the table.
run() {
  local name=$1 limit=$2 label=$3
  local file=$work/$name ext=${name##*.}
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
  local watcher=$!
  echo 0 >"$work/tmppeak"
  local start end after peak state
  start=$(date +%s.%N)
  TMPDIR=$work/tmp /usr/bin/time -v -o "$work/time.txt" timeout -k 300 "$limit" "$tool" --quiet "$file" \
    "$work/out.$ext" >"$work/report.txt" 2>"$work/trace.txt"
  end=$(date +%s.%N)
  after=$(awk -v a="$start" -v b="$end" -v l="$limit" 'BEGIN { d = b - a - l; if (d < 0) print "-"; else print d }')
  touch "$work/stop"
  wait "$watcher"
  rm -f "$work/stop"
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  peak=$(awk -v k="${peak:-0}" 'BEGIN { printf "%.1f", k / 1024 }')
  state=$(grep -o 'state=[0-9]* error=[0-9]*' "$work/report.txt" | tail -1)
  if [ -z "$state" ]; then
    # Killed: the peak of a process killed under timeout is not counted.
    state="no state ($(grep -o 'Command exited with non-zero status [0-9]*' "$work/time.txt"))"
    peak=-
  fi
  # A temporary file of the driver's left beside the output is a fault, whatever the outcome.
  local left
  left=$(find "$work" -maxdepth 1 -name '.sldc-*' | wc -l)
  if [ "$left" -ne 0 ]; then
    state="$state, $left temporary file(s) left"
    rm -f "$work"/.sldc-*
  fi
  printf '%-26s %10d %9.2f %11s %11.1f %9s  %s\n' "$label" $(( $(stat -c %s "$file") / 1024 )) \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$peak" \
    "$(awk -v k="$(cat "$work/tmppeak")" 'BEGIN { print k / 1024 }')" "$after" "$state"
  rm -rf "$work/tmp" "$work/out.$ext"
}

pdfs="page-tree.pdf spaces.pdf spaces-pages.pdf predictor.pdf predictor-image.pdf metadata-predictor.pdf
  nested-arrays.pdf operands.pdf images-drawn.pdf lost-entry.pdf"
printf '%-26s %10s %9s %11s %11s %9s  %s\n' file input_KiB wall_s peak_MiB tmp_peak_MiB sigterm_s outcome
for name in zip-bomb.docx zip-bomb.pptx zip-bomb.xlsx png-bomb.docx png-lying-bomb.docx tiff-claim.docx \
  deep-document.docx deep-document-1m.docx deep-rels.docx deep-types.docx deep-slide.pptx deep-sheet.xlsx \
  deep-drawing.xlsx wide-deep.docx deep-xmp.pdf jpeg-claim.jpg jpeg-claim-grey.jpg jpeg-claim-progressive.jpg \
  jpeg-claim.pptx jpeg-claim.ppt jpeg-cut.jpg png-16384.png png-16384x3.pptx png-16384-opaque-alpha.pptx \
  tiff-16384.docx $pdfs; do
  run "$name" "$limit" "$name"
done
# The longest parse within the bound, cancelled by SIGTERM half a second in.
run wide-deep.docx 0.5 "wide-deep.docx@0.5s"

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
