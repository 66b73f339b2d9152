#!/usr/bin/env bash
# Builds Larkspan and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir=${LARKSPAN_BUILD_DIR:-build}
exec "$build_dir/bin/larkspan" "$@"
