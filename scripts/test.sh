#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a plain
# build with warnings as errors, and a build with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DWOS2DBF_WERROR=ON -DWOS2DBF_TESTS=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DWOS2DBF_WERROR=ON -DWOS2DBF_SANITIZE=ON -DWOS2DBF_TESTS=ON
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure --no-tests=error -j "$jobs"
