#!/bin/bash
# PowerPoint 97-2003 files through the engine: bytes before and after, time, peak memory and
# the lowest page likeness of the office suite's renders. usage: bench/ppt97.sh FOLDER [BUILD]
set -u
folder=$1
build=${2:-build}
tool=$build/tools/sldc-optimize
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-40s %10s %10s %7s %8s %9s %s\n' file before after ratio seconds peak_kb min_ssim
for f in "$folder"/*.ppt "$folder"/*.pps "$folder"/*.pot; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    out="$work/out_$name"
    /usr/bin/time -f '%e %M' -o "$work/time" "$tool" "$f" "$out" >"$work/log" 2>&1
    read -r seconds peak < <(tail -1 "$work/time")
    before=$(stat -c %s "$f")
    after=$before
    similarity=-
    if [ -f "$out" ]; then
        after=$(stat -c %s "$out")
        mkdir -p "$work/pdf"
        cp "$f" "$work/orig_$name"
        HOME=$work /usr/bin/soffice -env:UserInstallation=file://$work/profile --headless --norestore \
            --convert-to pdf --outdir "$work/pdf" "$work/orig_$name" "$out" >/dev/null 2>&1
        a="$work/pdf/orig_${name%.*}.pdf"
        b="$work/pdf/out_${name%.*}.pdf"
        if [ -f "$a" ] && [ -f "$b" ]; then
            similarity=$(/usr/bin/python3 "$here/tests/data/page_ssim.py" "$a" "$b" "$work/render_$name" | tail -1)
        else
            similarity="not-rendered"
        fi
        rm -f "$work/orig_$name" "$out" "$a" "$b"
        rm -rf "$work/render_$name"
    fi
    ratio=$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.3f", a / b }')
    printf '%-40.40s %10s %10s %7s %8s %9s %s\n' "$name" "$before" "$after" "$ratio" "$seconds" "$peak" "$similarity"
done
