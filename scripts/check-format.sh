#!/usr/bin/env bash
# Fails, naming the files, when clang-format (with the repo's .clang-format)
# would change any C++ file git tracks. Usage: scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t archivos < <(git ls-files '*.cpp' '*.h')
mapfile -t cambiarian < <(clang-format --dry-run --Werror "${archivos[@]}" 2>&1 |
    grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: error' | cut -d: -f1 | sort -u || true)
if [ ${#cambiarian[@]} -gt 0 ]; then
    echo "clang-format would change: ${cambiarian[*]}"
    echo "Run: clang-format -i ${cambiarian[*]}"
    exit 1
fi
echo "clang-format: ${#archivos[@]} files as formatted"
