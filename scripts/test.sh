#!/usr/bin/env bash
# Builds Larkspan with its tests and runs every test: the unit tests and the GUI tests under
# a virtual X display (Xvfb). Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir=${LARKSPAN_BUILD_DIR:-build}
# -noreset: the display must not restart between two test programs, or a program that
# connects in that moment finds no display.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 900
