#!/usr/bin/env bash
# Runs one fuzz target for a bounded number of inputs and at most SLDC_FUZZ_SECONDS (90).
# usage: run_fuzzer.sh FUZZER WORKDIR RUNS MAX_LEN SEED_FOLDER... [corpus:SUBFOLDER...] [dict:FILE]
#        [memory:MALLOC_MB:RSS_MB] [stacks:whole]
# Missing seed folders are skipped; corpus:SUBFOLDER names a folder of $SLDC_CORPUS and is
# used only when that variable is set. memory: bounds one allocation and the resident size
# (default 2560 and 2560 MB): an input that makes a reader allocate what its header claims
# fails the run. stacks:whole records every allocation with its whole stack, for targets that
# reach the libraries whose own leaks lsan.supp names. New inputs and any crash file go under
# WORKDIR.
set -euo pipefail
fuzzer="$1" work="$2" runs="$3" max_len="$4"
shift 4
inputs=()
options=()
malloc_mb=2560
rss_mb=2560
whole_stacks=0
for arg in "$@"; do
  case "$arg" in
    dict:*) options+=("-dict=${arg#dict:}") ;;
    stacks:whole) whole_stacks=1 ;;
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
# A suppression matches a frame of the leaking allocation's stack. The libraries keep no frame
# pointers, so only the slow unwinder sees their frames; it makes every allocation 25 times
# dearer (the PDF targets would not get past their seeds), so it is used only where it is needed:
# for the targets that ask for it, and to check again a leak that the fast stacks reported.
suppressions="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp"
whole="$suppressions:fast_unwind_on_malloc=0"
if [ -n "${LSAN_OPTIONS:-}" ]; then
  whole_stacks=2 # the caller's own settings hold throughout
elif [ "$whole_stacks" = 1 ]; then
  export LSAN_OPTIONS="$whole"
else
  export LSAN_OPTIONS="$suppressions"
fi
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
limits=(-timeout=10 -rss_limit_mb="$rss_mb" -malloc_limit_mb="$malloc_mb" -close_fd_mask=1)
# Standard output is closed: some readers print a line per picture.
status=0
"$fuzzer" -runs="$runs" -max_total_time="${SLDC_FUZZ_SECONDS:-90}" -max_len="$max_len" "${limits[@]}" \
  -print_final_stats=1 -artifact_prefix="$work/crashes/" "${options[@]}" "$work/found" "${inputs[@]}" || status=$?
if [ "$status" != 0 ] && [ "$whole_stacks" = 0 ]; then
  shopt -s nullglob
  leaks=("$work"/crashes/leak-*)
  others=("$work"/crashes/crash-* "$work"/crashes/timeout-* "$work"/crashes/oom-* "$work"/crashes/slow-unit-*)
  shopt -u nullglob
  if [ "${#leaks[@]}" -gt 0 ] && [ "${#others[@]}" -eq 0 ]; then
    # The ended run may have left temporary files; the runs again must not.
    rm -rf "$work/tmp" && mkdir -p "$work/tmp"
    for leak in "${leaks[@]}"; do
      echo "checking $leak again with whole stacks" >&2
      LSAN_OPTIONS="$whole" "$fuzzer" "${limits[@]}" "$leak" || exit "$status"
    done
    echo "the leaks reported were the libraries' own (suppressed with whole stacks)" >&2
    status=0
  fi
fi
[ "$status" = 0 ] || exit "$status"
# Every temporary file the engine made must be gone once the run has ended normally.
left="$(find "$work/tmp" -mindepth 1 | head -n 5)"
if [ -n "$left" ]; then
  echo "temporary files left behind:" >&2
  echo "$left" >&2
  exit 1
fi
