#!/usr/bin/env bash
# Sets up, builds and runs every test; then runs the engine's, platform's and service's tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer (the outside-tool checks once are
# enough: they run the same engine code as the plain tests); then, where clang is installed, gives
# every fuzz target a short bounded run.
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

build="${SLDC_BUILD_DIR:-$here/build}"
SLDC_BUILD_DIR="$build" bash "$here/scripts/build.sh"
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 900)

if [ "${SLDC_SKIP_SANITIZERS:-}" != 1 ]; then
  asan="${SLDC_ASAN_BUILD_DIR:-$here/build-asan}"
  SLDC_BUILD_DIR="$asan" SLDC_BUILD_TYPE=RelWithDebInfo bash "$here/scripts/build.sh" -DSLDC_SANITIZE=ON -DSLDC_APPLICATION=OFF
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  (cd "$asan" && ctest --output-on-failure --parallel "$jobs" --timeout 900 -L 'engine/|platform|service|fuzz' -LE tools)
fi

if [ "${SLDC_SKIP_FUZZ:-}" != 1 ] && command -v clang++ >/dev/null 2>&1; then
  fuzz="${SLDC_FUZZ_BUILD_DIR:-$here/build-fuzz}"
  CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLDC_FUZZ=ON >/dev/null
  cmake --build "$fuzz" --parallel "$jobs" --target fuzzers
  (cd "$fuzz" && ctest --output-on-failure --parallel "$jobs" --timeout 900 -L fuzz)
fi
