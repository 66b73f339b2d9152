#!/usr/bin/env bash
# Configures and builds Larkspan in ./build (or $LARKSPAN_BUILD_DIR), installing missing
# Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build_dir=${LARKSPAN_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
