#!/usr/bin/env bash
# Sets up, checks the code's format, builds and runs every test in the release and asan presets,
# then each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
echo "== format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
for preset in release asan; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$(nproc)"
    ctest --preset "$preset" -j"$(nproc)"
done
echo "== fuzz"
JOBS=$(nproc) bash fuzz/run.sh --total 48
