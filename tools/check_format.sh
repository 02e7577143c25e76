#!/usr/bin/env bash
# Fails, naming the files, when a C++ source differs from the checked-in .clang-format.
# `tools/check_format.sh --fix` rewrites them instead.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "check_format: $formatter is not installed" >&2; exit 1; }
cd "$top"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench tools -name '*.cpp' -o -name '*.h' | sort)
fi
if [ "${1:-}" = --fix ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  "$formatter" --dry-run "$f" 2>&1 | grep -q . && bad+=("$f")
done
if ((${#bad[@]})); then
  echo "These files differ from .clang-format (fix with: bash tools/check_format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "Formatting: ${#files[@]} files match .clang-format"
