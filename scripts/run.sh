#!/usr/bin/env bash
# Builds the program and what its folder holds (not the tests or benchmarks: scripts/test.sh builds
# those), lays the folder out in dist/ and starts the program with the default database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --target velmor_program
dist=${DIST_DIR:-dist}
cmake --install "${BUILD_DIR:-build}" --prefix "$dist" >/dev/null
exec "$dist/velmor" "$@"
