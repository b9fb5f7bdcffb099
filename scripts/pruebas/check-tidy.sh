#!/usr/bin/env bash
# Runs clang-tidy with the repo's .clang-tidy (bugprone and performance checks)
# on the programs' sources; fails on any finding.
# Usage: scripts/pruebas/check-tidy.sh [build folder with compile_commands.json]
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$raiz/build}"
run_tidy="$(command -v run-clang-tidy-14 || command -v run-clang-tidy)"
# Sources only: headers are checked through them (HeaderFilterRegex).
# The compile commands carry GCC's warning options, some unknown to clang.
"$run_tidy" -quiet -p "$build" -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
    "^$raiz/(base|frame|dataaccess|records|reservas|ingresos|deposito)/.*\.cpp$"
