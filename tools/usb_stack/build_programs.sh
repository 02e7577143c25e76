#!/usr/bin/env bash
# Builds the two programs the USB-stack guest runs, quelnor-eval and the emulated board,
# optimised and without sanitizers, in a build folder of their own: under software
# emulation a sanitizer build takes seconds to start, so every scenario would cost
# minutes. Reuses the compiler cache when there is one.
# Usage: build_programs.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1" build="$2"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELNOR_SANITIZE=OFF \
  -DQUELNOR_BENCH=OFF -DQUELNOR_TESTS=ON "${launcher[@]}" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target quelnor-eval quelnor-emulated-board
