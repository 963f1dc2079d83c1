#!/usr/bin/env bash
# Installs what Docketeer needs, builds it in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOCKETEER_TESTS=OFF -DDOCKETEER_BENCH=OFF
cmake --build build/run --target docketeer
exec build/run/docketeer/workspace/docketeer "$@"
