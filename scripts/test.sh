#!/usr/bin/env bash
# Sets up, checks the source format, builds and runs every test; then runs the engine's,
# platform's and service's tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (the outside-tool checks once are enough: they run the same engine code as the plain tests)
# and gives every fuzz target a short bounded run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
if [ -z "${SLDC_CORPUS:-}" ] && [ -d "$here/../shared/corpus" ]; then
  export SLDC_CORPUS="$(cd "$here/../shared/corpus" && pwd)"
fi
jobs="$(nproc)"

# The sources keep the committed format (fix with: clang-format -i FILE...).
if git -C "$here" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$here" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror --style=file)
else
  (cd "$here" && find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror --style=file)
fi

# Headers are reached through the include roots, never by climbing out of a folder.
if grep -rn --exclude-dir='build*' --exclude-dir=.git --include='*.cpp' --include='*.h' --include='*.c' \
  --include='*.mm' '#include "\.\./' "$here"; then
  echo 'test.sh: an include above climbs out of its folder with "../"; include it from its root' >&2
  exit 1
fi

build="${SLDC_BUILD_DIR:-$here/build}"
SLDC_BUILD_DIR="$build" bash "$here/scripts/build.sh"
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 900)

# One clang build with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage
# hooks serves both: the engine's, platform's and service's tests run again in it, and every
# fuzz target gets a short bounded run.
if [ "${SLDC_SKIP_SANITIZERS:-}" != 1 ] || [ "${SLDC_SKIP_FUZZ:-}" != 1 ]; then
  labels=()
  [ "${SLDC_SKIP_SANITIZERS:-}" != 1 ] && labels+=('engine/|platform|service')
  [ "${SLDC_SKIP_FUZZ:-}" != 1 ] && labels+=('fuzz')
  fuzz="${SLDC_FUZZ_BUILD_DIR:-$here/build-fuzz}"
  CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLDC_FUZZ=ON \
    -DSLDC_APPLICATION=OFF -DSLDC_TOOL_TESTS=OFF >/dev/null
  cmake --build "$fuzz" --parallel "$jobs"
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  (IFS='|'; cd "$fuzz" && ctest --output-on-failure --parallel "$jobs" --timeout 900 -L "${labels[*]}" -LE tools)
fi
