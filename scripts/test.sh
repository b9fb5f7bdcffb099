#!/usr/bin/env bash
# Builds the project with its tests and runs the whole suite: unit tests and
# integration tests against SQLite and a throwaway PostgreSQL server that this
# script starts and stops. Exits non-zero on any failure.
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail

raiz="$(cd "$(dirname "$0")/.." && pwd)"

"$raiz/scripts/install-deps.sh" test
"$raiz/scripts/build.sh" -DDEPOSITO_TESTS=ON

pg="$(mktemp -d /tmp/deposito-pg.XXXXXX)"
detener() { "$raiz/scripts/pg-test-server.sh" stop "$pg" >/dev/null 2>&1 || true; }
trap detener EXIT
"$raiz/scripts/pg-test-server.sh" start "$pg" >/dev/null
DEPOSITO_PG_PORT="$(cat "$pg/port")"
export DEPOSITO_PG_PORT

cd "$raiz/build"
ctest --output-on-failure -j2 "$@"
