#!/usr/bin/env bash
# Runs one fuzz target for a bounded number of inputs and at most SLDC_FUZZ_SECONDS (90).
# usage: run_fuzzer.sh FUZZER WORKDIR RUNS MAX_LEN SEED_FOLDER... [corpus:SUBFOLDER...] [dict:FILE]
#        [memory:MALLOC_MB:RSS_MB]
# Missing seed folders are skipped; corpus:SUBFOLDER names a folder of $SLDC_CORPUS and is
# used only when that variable is set. memory: bounds one allocation and the resident size
# (default 2560 and 2560 MB): an input that makes a reader allocate what its header claims
# fails the run. New inputs and any crash file go under WORKDIR.
set -euo pipefail
fuzzer="$1" work="$2" runs="$3" max_len="$4"
shift 4
inputs=()
options=()
malloc_mb=2560
rss_mb=2560
for arg in "$@"; do
  case "$arg" in
    dict:*) options+=("-dict=${arg#dict:}") ;;
    memory:*)
      limits="${arg#memory:}"
      malloc_mb="${limits%%:*}"
      rss_mb="${limits#*:}" ;;
    corpus:*)
      if [ -n "${SLDC_CORPUS:-}" ] && [ -d "$SLDC_CORPUS/${arg#corpus:}" ]; then
        inputs+=("$SLDC_CORPUS/${arg#corpus:}")
      fi ;;
    *) [ -d "$arg" ] && inputs+=("$arg") ;;
  esac
done
rm -rf "$work"
mkdir -p "$work/found" "$work/crashes" "$work/tmp"
export TMPDIR="$work/tmp"
export ASAN_OPTIONS="${SLDC_FUZZ_ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}"
# Full stacks for leaks, so that the library's own leaks can be told from the engine's.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:fast_unwind_on_malloc=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Standard output is closed: some readers print a line per picture.
"$fuzzer" -runs="$runs" -max_total_time="${SLDC_FUZZ_SECONDS:-90}" -max_len="$max_len" -timeout=10 -rss_limit_mb="$rss_mb" -malloc_limit_mb="$malloc_mb" -close_fd_mask=1 \
  -print_final_stats=1 -artifact_prefix="$work/crashes/" "${options[@]}" "$work/found" "${inputs[@]}"
# Every temporary file the engine made must be gone once the run has ended normally.
left="$(find "$work/tmp" -mindepth 1 | head -n 5)"
if [ -n "$left" ]; then
  echo "temporary files left behind:" >&2
  echo "$left" >&2
  exit 1
fi
