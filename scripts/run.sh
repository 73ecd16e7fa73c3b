#!/usr/bin/env bash
# Builds the program and runs it on the bundled sample project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
./build/src/cli/zelqa-cli run build/samples/university.rap samples/queries/join.raq
