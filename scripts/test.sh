#!/usr/bin/env bash
# Builds the project with its tests and runs the whole suite: unit tests and integration tests
# against SQLite and throwaway PostgreSQL and MariaDB servers that this script starts and stops;
# then the same suite, style checks aside, built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-san/, where any sanitizer report fails the run; then the
# fuzz targets for a few seconds each (scripts/pruebas/fuzz.sh); at the end the table of the figures the
# tests wrote (scripts/pruebas/cifras.sh). Exits non-zero on any failure.
# Usage: scripts/test.sh [extra ctest arguments]   (they apply to both runs of the suite)
#        scripts/test.sh --rapido [ctest arguments]
#   --rapido: the plain run only, on the three engines with their servers, without the
#             sanitized build and suite and without the fuzzing (scripts/test.sh --rapido -R SalvoLinea)
set -euo pipefail

raiz="$(cd "$(dirname "$0")/.." && pwd)"
rapido=""
case ${1:-} in
    --rapido) rapido=1; shift ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac

"$raiz/scripts/install-deps.sh" test
"$raiz/scripts/build.sh" -DDEPOSITO_TESTS=ON -DDEPOSITO_WERROR=ON

pg="$(mktemp -d /tmp/deposito-pg.XXXXXX)"
maria="$(mktemp -d /tmp/deposito-maria.XXXXXX)"
detener() {
    "$raiz/scripts/pg-test-server.sh" stop "$pg" >/dev/null 2>&1 || true
    "$raiz/scripts/mariadb-test-server.sh" stop "$maria" >/dev/null 2>&1 || true
}
trap detener EXIT
"$raiz/scripts/pg-test-server.sh" start "$pg" >/dev/null
"$raiz/scripts/mariadb-test-server.sh" start "$maria" >/dev/null
DEPOSITO_PG_PORT="$(cat "$pg/port")"
DEPOSITO_MARIADB_PORT="$(cat "$maria/port")"
export DEPOSITO_PG_PORT DEPOSITO_MARIADB_PORT
# The demo warehouse, loaded once on each server; each test database there is a copy.
PGHOST=127.0.0.1 PGPORT="$DEPOSITO_PG_PORT" PGUSER=postgres \
    "$raiz/scripts/load-demo-postgresql.sh" deposito_demo_plantilla >/dev/null
export DEPOSITO_PG_PLANTILLA=deposito_demo_plantilla
MARIADB_HOST=127.0.0.1 MARIADB_PORT="$DEPOSITO_MARIADB_PORT" \
    "$raiz/scripts/load-demo-mariadb.sh" deposito_demo_plantilla >/dev/null
export DEPOSITO_MARIADB_PLANTILLA=deposito_demo_plantilla

# Each run of the suite writes the figures of its tests into a folder of its own.
cifras="$raiz/build/cifras"
cifrasSan="$raiz/build-san/cifras"
rm -rf "$cifras"
mkdir -p "$cifras"

cd "$raiz/build"
if [ -n "$rapido" ]; then
    estado=0
    DEPOSITO_CIFRAS="$cifras" ctest --output-on-failure -j2 "$@" || estado=$?
    "$raiz/scripts/pruebas/cifras.sh" "$cifras=suite" || true
    exit "$estado"
fi
DEPOSITO_CIFRAS="$cifras" ctest --output-on-failure -j2 "$@"
rm -rf "$cifrasSan"
mkdir -p "$cifrasSan"

# The suite again under the sanitizers. Every program of build-san/ writes its reports into
# build-san/informes-sanitizadores (cmake/sanitizadores.cmake), also the CGI programs that
# tests and lighttpd start with a clean environment; a report there fails the run even when
# the test that caused it passed.
DEPOSITO_CIFRAS="$cifrasSan" "$raiz/scripts/pruebas/sanitizers.sh" "$@"

# Every fuzz target over its kept inputs, then about five seconds of fuzzing each.
"$raiz/scripts/pruebas/fuzz.sh" 5

"$raiz/scripts/pruebas/cifras.sh" "$cifras=suite" "$cifrasSan=sanitized"
