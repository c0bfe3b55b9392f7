#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
if [ -z "${SLDC_CORPUS:-}" ] && [ -d "$here/../shared/corpus" ]; then
  export SLDC_CORPUS="$(cd "$here/../shared/corpus" && pwd)"
fi
cd "${SLDC_BUILD_DIR:-$here/build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
