#!/usr/bin/env bash
# Builds VELMOR, lays out its program folder in dist/ and starts it with the default database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
dist=${DIST_DIR:-dist}
cmake --install "${BUILD_DIR:-build}" --prefix "$dist" >/dev/null
exec "$dist/velmor" "$@"
