#!/usr/bin/env bash
# The scale sweep: every lookup, report and page at 2.5k, 10k, 25k and 100k items (100 movements per
# item), each catalogue with its indexes and without any, against plain SQL and the engine's own time
# on the same statements, every side's rows compared by a digest of their content (a difference fails
# the run), as tables with the growth from a quarter of the items to all of them. Catalogues are made
# once and kept in build/bench-catalogues.
#   scripts/bench_scale.sh [--pairs N] [--skip JOB,...] [--indexes with|without|both] [--cap SECONDS]
#                          [--capped VARIANT/JOB/SIDE,...] [--held] [--cpu] [ITEMS...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" -j4 --target scale_bench >/dev/null
exec "$build/bench/scale_bench" "$@"
