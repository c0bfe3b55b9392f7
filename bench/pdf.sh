#!/usr/bin/env bash
# Side-by-side run of the engine and two peer rewrites on the same PDF files; run by hand.
#   bench/pdf.sh [FOLDER...]    (default: $SLDC_CORPUS/pdf)
# Peers: ghostscript's pdfwrite with the /ebook settings, qpdf's lossless rewrite (object
# streams, Flate recompressed at level 9), and the floor (build/bench/sldc-pdf-floor: every
# object read once, every image's samples decoded once; it writes nothing). Prints per tool: files, files it wrote,
# bytes in and out (a file without output, or a refused one, keeps its original size;
# a larger output counts as written, since these tools write it), the share saved, files
# grown, wall time, peak memory of the largest run, and min and median page SSIM on luma at
# 96 dpi over the files each tool wrote. SLDC_BENCH_SETTINGS names a settings file for
# the engine (default: the balanced profile with font subsetting on). SLDC_OPTIMIZE_BEFORE
# names a second engine driver (a build of the code before a change, say), which then runs
# in the same run as the tool "before", with the same settings.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
engine="${SLDC_OPTIMIZE:-$here/build/tools/sldc-optimize}"
floor="${SLDC_PDF_FLOOR:-$here/build/bench/sldc-pdf-floor}"
before="${SLDC_OPTIMIZE_BEFORE:-}"
python="${PYTHON:-/usr/bin/python3}"
ssim="$here/bench/pdf_pages_ssim.py"

if [ "$#" -eq 0 ]; then
  : "${SLDC_CORPUS:?give PDF folders or set SLDC_CORPUS}"
  set -- "$SLDC_CORPUS/pdf"
fi
[ -x "$engine" ] || { echo "no engine driver at $engine (build first)" >&2; exit 1; }
[ -x "$floor" ] || { echo "no floor at $floor (build first)" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "no engine driver at $before" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/sldc-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
settings="${SLDC_BENCH_SETTINGS:-}"
if [ -z "$settings" ]; then
  settings="$work/settings.json"
  echo '{"pdfSubsetEmbeddedFonts": true}' > "$settings"
fi

# run_tool NAME IN OUT: leaves OUT only when the tool produced a result.
run_tool() {
  local name="$1" in="$2" out="$3"
  rm -f "$out"
  case "$name" in
    engine) "$engine" --quiet --settings "$settings" "$in" "$out" ;;
    before) "$before" --quiet --settings "$settings" "$in" "$out" ;;
    gs-ebook) gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -sOutputFile="$out" "$in" ;;
    qpdf) qpdf --object-streams=generate --recompress-flate --compression-level=9 "$in" "$out"
          # qpdf's exit code 3 means warnings with a written file.
          [ -s "$out" ] ;;
    floor) "$floor" "$in"; rm -f "$out" ;;
  esac >/dev/null 2>&1 || rm -f "$out"
}

now() { date +%s.%N; }

tools="engine gs-ebook qpdf floor"
[ -z "$before" ] || tools="before $tools"
declare -A bytes_in bytes_out seconds peak files written grown
for folder in "$@"; do
  for in in "$folder"/*.pdf; do
    [ -f "$in" ] || continue
    size_in=$(stat -c %s "$in")
    for tool in $tools; do
      out="$work/$tool-$(basename "$in")"
      start=$(now)
      /usr/bin/time -f %M -o "$work/mem" bash -c "$(declare -f run_tool); engine=$(printf %q "$engine"); before=$(printf %q "$before"); floor=$(printf %q "$floor"); settings=$(printf %q "$settings"); run_tool $tool $(printf %q "$in") $(printf %q "$out")"
      mem=$(tail -n 1 "$work/mem" 2>/dev/null || echo 0)
      end=$(now)
      size_out=$size_in
      if [ -s "$out" ]; then
        size_out=$(stat -c %s "$out")
        written[$tool]=$(( ${written[$tool]:-0} + 1 ))
        [ "$size_out" -gt "$size_in" ] && grown[$tool]=$(( ${grown[$tool]:-0} + 1 ))
        printf '%s\t%s\n' "$in" "$out" >> "$work/pairs-$tool"
      fi
      bytes_in[$tool]=$(( ${bytes_in[$tool]:-0} + size_in ))
      bytes_out[$tool]=$(( ${bytes_out[$tool]:-0} + size_out ))
      files[$tool]=$(( ${files[$tool]:-0} + 1 ))
      seconds[$tool]=$(awk -v a="${seconds[$tool]:-0}" -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", a + e - s }')
      [ "${mem:-0}" -gt "${peak[$tool]:-0}" ] 2>/dev/null && peak[$tool]=$mem
    done
  done
done

printf '| %-8s | %5s | %7s | %12s | %12s | %12s | %6s | %5s | %8s | %9s | %s |\n' tool files written "bytes in" "bytes out" "bytes saved" saved grown "time s" "peak KiB" "page SSIM (written files)"
printf '|%s|\n' "----------|-------|---------|--------------|--------------|--------------|--------|-------|----------|-----------|---------------------------"
for tool in $tools; do
  in=${bytes_in[$tool]:-0}; out=${bytes_out[$tool]:-0}
  saved=$(awk -v i="$in" -v o="$out" 'BEGIN { printf "%.1f", i ? 100 * (i - o) / i : 0 }')
  if [ -s "$work/pairs-$tool" ]; then quality=$("$python" -W ignore "$ssim" < "$work/pairs-$tool" 2>/dev/null); else quality="no files written"; fi
  printf '| %-8s | %5d | %7d | %12d | %12d | %12d | %5s%% | %5d | %8.2f | %9s | %s |\n' "$tool" "${files[$tool]:-0}" "${written[$tool]:-0}" "$in" "$out" $(( in - out )) "$saved" "${grown[$tool]:-0}" "${seconds[$tool]:-0}" "${peak[$tool]:-0}" "$quality"
done

for driver in $([ -z "$before" ] || echo before) engine; do
  for peer in qpdf floor; do
    awk -v a="${seconds[$driver]:-0}" -v b="${seconds[$peer]:-0}" -v d="$driver" -v p="$peer" \
      'BEGIN { if (b > 0) printf "%s time / %s time: %.2f\n", d, p, a / b }'
  done
done
