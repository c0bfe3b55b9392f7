#!/bin/bash
# Peak memory and wall time of the engine over hostile packages: media entries that
# inflate to gigabytes of zeros (Word, PowerPoint, Excel; behind a PNG signature, once with
# headers that state a small size) and
# a Word document holding a small TIFF whose header claims 16000 x 16000 pixels; JPEG
# pictures of a few hundred bytes whose frame header claims 16384 x 16384 pixels, alone, in
# a PowerPoint package and in a PowerPoint 97-2003 file; a photograph-like JPEG cut short; a
# real 16384 x 16384 PNG of a few MB, alone, three times on a slide and with an opaque alpha
# channel; a real 16384 x 16384 TIFF in a Word document. The files are written
# by bench/make_bombs.py (and the 97-2003 one by build/bench/sldc-ppt97-picture) into a
# temporary folder. Run by hand:
#   bench/bombs.sh [ZEROS]
# The driver is build/tools/sldc-optimize unless SLDC_TOOL names another (for example a
# build of the code before a change, to compare).
set -u

here=$(cd "$(dirname "$0")/.." && pwd)
tool=${SLDC_TOOL:-$here/build/tools/sldc-optimize}
ppt97=${SLDC_PPT97_WRITER:-$here/build/bench/sldc-ppt97-picture}
for program in "$tool" "$ppt97" /usr/bin/time /usr/bin/python3 /usr/bin/cjpeg; do
  if [ ! -x "$program" ]; then
    echo "$0: no program at $program (build first; /usr/bin/time gives the peak memory)" >&2
    exit 69
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/bench/make_bombs.py" "$work" "$@" || exit 1
"$ppt97" "$work/jpeg-claim.ppt" "$work/jpeg-claim.jpg" || exit 1

printf '%-26s %10s %9s %11s %11s  %s\n' file input_KiB wall_s peak_MiB tmp_peak_MiB outcome
for name in zip-bomb.docx zip-bomb.pptx zip-bomb.xlsx png-bomb.docx png-lying-bomb.docx tiff-claim.docx \
  jpeg-claim.jpg jpeg-claim-grey.jpg jpeg-claim-progressive.jpg jpeg-claim.pptx jpeg-claim.ppt jpeg-cut.jpg \
  png-16384.png png-16384x3.pptx png-16384-opaque-alpha.pptx tiff-16384.docx; do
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
  printf '%-26s %10d %9.2f %11.1f %11.1f  %s\n' "$name" $(( $(stat -c %s "$file") / 1024 )) \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$(awk -v k="${peak:-0}" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$(cat "$work/tmppeak")" 'BEGIN { print k / 1024 }')" "$state"
  rm -rf "$work/tmp" "$work/out.$ext"
done
