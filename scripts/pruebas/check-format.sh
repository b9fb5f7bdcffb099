#!/usr/bin/env bash
# Fails, naming the files, when clang-format (with the repo's .clang-format)
# would change any C++ file git tracks. Usage: scripts/pruebas/check-format.sh
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/../.."
mapfile -t archivos < <(git ls-files '*.cpp' '*.h')
mapfile -t cambiarian < <(clang-format --dry-run --Werror "${archivos[@]}" 2>&1 |
    grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: error' | cut -d: -f1 | sort -u || true)
if [ ${#cambiarian[@]} -gt 0 ]; then
    echo "clang-format would change: ${cambiarian[*]}"
    echo "Run: clang-format -i ${cambiarian[*]}"
    exit 1
fi
echo "clang-format: ${#archivos[@]} files as formatted"
