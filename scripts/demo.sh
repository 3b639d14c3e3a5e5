#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on a copy of the
# demo folder examples/ (in run/, so the demo stays unchanged).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# A build folder of its own: the tests' build keeps its settings whichever of
# the two commands runs first.
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DWOS2DBF_TESTS=OFF
cmake --build build/demo -j "$(nproc)" --target wos2dbf
rm -rf run && cp -r examples run
cd run && ../build/demo/wos2dbf
