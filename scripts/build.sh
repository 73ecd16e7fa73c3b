#!/usr/bin/env bash
# Configures and builds into a build folder: scripts/build.sh DIR [cmake options...]
# ZELQA_JOBS limits the parallel jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
bash scripts/setup.sh
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" --parallel "${ZELQA_JOBS:-$(nproc)}"
