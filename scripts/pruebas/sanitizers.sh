#!/usr/bin/env bash
# Builds the project and its tests with clang, AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer into build-san/ and runs the suite there, the style checks and the
# Galera cluster test (it runs none of the programs) aside.
# Every program of that tree writes its sanitizer reports into build-san/informes-sanitizadores
# (cmake/sanitizadores.cmake); the script empties the folder first and fails when a report is
# there at the end, printing it, even if every test passed.
# The database tests use the servers that DEPOSITO_PG_PORT and DEPOSITO_MARIADB_PORT name, as
# for ctest (scripts/test.sh starts them and calls this script); without them they skip.
# Usage: scripts/pruebas/sanitizers.sh [extra ctest arguments]
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

raiz="$(cd "$(dirname "$0")/../.." && pwd)"
build="$raiz/build-san"
informes="$build/informes-sanitizadores"

cmake -S "$raiz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DDEPOSITO_SANITIZE=ON -DDEPOSITO_TESTS=ON -DDEPOSITO_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

rm -rf "$informes"
mkdir -p "$informes"
# Programs that web servers run as their own user (www-data) write their reports here too.
chmod 1777 "$informes"
estado=0
(cd "$build" && ctest --output-on-failure -j2 -E '^(estilo_|galera_)' "$@") || estado=$?

mapfile -t reportes < <(find "$informes" -type f | sort)
if [ ${#reportes[@]} -gt 0 ]; then
    echo "Sanitizer reports (${#reportes[@]}), in $informes:" >&2
    for reporte in "${reportes[@]}"; do
        echo "--- $(basename "$reporte")" >&2
        head -n 60 "$reporte" >&2
    done
    exit 1
fi
[ "$estado" -eq 0 ] || exit "$estado"
echo "Sanitized suite: no sanitizer report."
