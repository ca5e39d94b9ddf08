#!/usr/bin/env bash
# The scale sweep: every lookup, report and page at 1k, 10k and 100k items (100 movements per item)
# against plain SQL, as one table. Catalogues are made once and kept in build/bench-catalogues.
#   scripts/bench_scale.sh [--pairs N] [--skip JOB,...] [ITEMS...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" -j4 --target scale_bench >/dev/null
exec "$build/bench/scale_bench" "$@"
