#!/usr/bin/env bash
# Side-by-side run of the engine and peer tools on the same pictures; run by hand.
#   bench/pictures.sh [FOLDER...]    (default: $SLDC_CORPUS/jpeg, png and tiff)
# Prints, per format and tool: files, bytes in and out, the share saved, wall time, peak
# memory of the largest run, and SSIM on luma at full size. A tool that writes no output
# (refused, or not smaller) counts as keeping the original.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
engine="${SLDC_OPTIMIZE:-$here/build/tools/sldc-optimize}"
python="${PYTHON:-/usr/bin/python3}"
ssim="$here/bench/ssim_luma.py"

if [ "$#" -eq 0 ]; then
  : "${SLDC_CORPUS:?give picture folders or set SLDC_CORPUS}"
  set -- "$SLDC_CORPUS/jpeg" "$SLDC_CORPUS/png" "$SLDC_CORPUS/tiff"
fi
[ -x "$engine" ] || { echo "no engine driver at $engine (build first)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/sldc-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

format_of() {
  case "$(printf '%s' "${1##*.}" | tr 'A-Z' 'a-z')" in
    jpg|jpeg) echo jpeg ;;
    png) echo png ;;
    tif|tiff) echo tiff ;;
    *) echo "" ;;
  esac
}

# The peer tools of a format, each as "name|command" with IN and OUT filled in later.
tools_of() {
  case "$1" in
    jpeg) echo "engine"; echo "jpegoptim" ;;
    png) echo "engine"; echo "pngquant"; echo "optipng" ;;
    tiff) echo "engine"; echo "tiffcp" ;;
  esac
}

# run_tool NAME IN OUT: leaves OUT only when the tool produced a result.
run_tool() {
  local name="$1" in="$2" out="$3"
  rm -f "$out"
  case "$name" in
    engine) "$engine" "$in" "$out" ;;
    jpegoptim) cp "$in" "$out" && jpegoptim -q --strip-all "$out" ;;
    pngquant) pngquant --force --output "$out" -- "$in" ;;
    optipng) optipng -quiet -o2 -out "$out" -- "$in" ;;
    tiffcp) tiffcp -c lzw:2 "$in" "$out" ;;
  esac >/dev/null 2>&1
}

now() { date +%s.%N; }

declare -A bytes_in bytes_out seconds peak files pairs
for folder in "$@"; do
  for in in "$folder"/*; do
    [ -f "$in" ] || continue
    fmt="$(format_of "$in")"
    [ -n "$fmt" ] || continue
    size_in=$(stat -c %s "$in")
    for tool in $(tools_of "$fmt"); do
      command -v "$tool" >/dev/null 2>&1 || [ "$tool" = engine ] || continue
      key="$fmt/$tool"
      out="$work/$(printf '%s' "$key" | tr '/' '-')-$(basename "$in")"
      start=$(now)
      if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M -o "$work/mem" bash -c "$(declare -f run_tool); engine=$(printf %q "$engine"); run_tool $tool $(printf %q "$in") $(printf %q "$out")"
        mem=$(tail -n 1 "$work/mem" 2>/dev/null || echo 0)
      else
        run_tool "$tool" "$in" "$out"; mem=0
      fi
      end=$(now)
      size_out=$size_in
      if [ -s "$out" ]; then
        size_out=$(stat -c %s "$out")
        # A larger result would not be kept.
        if [ "$size_out" -ge "$size_in" ]; then size_out=$size_in; rm -f "$out"; fi
      fi
      [ -s "$out" ] && printf '%s\t%s\n' "$in" "$out" >> "$work/pairs-${key//\//-}"
      bytes_in[$key]=$(( ${bytes_in[$key]:-0} + size_in ))
      bytes_out[$key]=$(( ${bytes_out[$key]:-0} + size_out ))
      files[$key]=$(( ${files[$key]:-0} + 1 ))
      seconds[$key]=$(awk -v a="${seconds[$key]:-0}" -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", a + e - s }')
      [ "${mem:-0}" -gt "${peak[$key]:-0}" ] 2>/dev/null && peak[$key]=$mem
    done
  done
done

printf '%-16s %6s %14s %14s %7s %9s %10s  %s\n' "format/tool" files "bytes in" "bytes out" saved "time s" "peak KiB" "SSIM (luma, changed files)"
for key in $(printf '%s\n' "${!files[@]}" | sort); do
  in=${bytes_in[$key]}; out=${bytes_out[$key]}
  saved=$(awk -v i="$in" -v o="$out" 'BEGIN { printf "%.1f", i ? 100 * (i - o) / i : 0 }')
  pairfile="$work/pairs-${key//\//-}"
  if [ -s "$pairfile" ]; then quality=$("$python" -W ignore "$ssim" < "$pairfile" 2>/dev/null); else quality="no changed files"; fi
  printf '%-16s %6d %14d %14d %6s%% %9.2f %10s  %s\n' "$key" "${files[$key]}" "$in" "$out" "$saved" "${seconds[$key]}" "${peak[$key]:-0}" "$quality"
done
