#!/usr/bin/env bash
# Configures and builds the project into build/ (Release). Extra arguments go
# to the configure step, e.g. scripts/build.sh -DDEPOSITO_TESTS=OFF
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
raiz="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$raiz" -B "$raiz/build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$raiz/build" -j"$(nproc)"
