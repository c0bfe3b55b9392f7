#!/usr/bin/env bash
# Sets up, builds and optimises one file: scripts/main.sh [--settings FILE.json] INPUT OUTPUT
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
exec "${SLDC_BUILD_DIR:-$here/build}/tools/sldc-optimize" "$@"
