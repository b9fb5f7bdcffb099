#!/usr/bin/env bash
# Creates the mobile module's tables in a database that holds the host system's tables, with
# `deposito instalar` reached through a throwaway site folder (scripts/demo-config.sh): what the
# demo loaders run between the host tables and the demo data.
# Usage: scripts/lib/instalar-modulo.sh DATABASE
#   DATABASE as scripts/demo-config.sh takes it: a SQLite file,
#   postgresql://[user@]host:port/name or mariadb://[user@]host:port/name.
# The built programs come from DEPOSITO_BIN_DIR (build/bin when unset).
set -euo pipefail
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
[ $# -eq 1 ] || { echo "usage: $0 DATABASE" >&2; exit 2; }
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${DEPOSITO_BIN_DIR:-$raiz/build/bin}"
for programa in deposito reservas ingresos; do
    [ -x "$bin/$programa" ] || {
        echo "$0: $bin/$programa is missing: build the programs first (scripts/build.sh)" >&2
        exit 1
    }
done
sitio="$(mktemp -d /tmp/deposito-instalar.XXXXXX)"
trap 'rm -rf "$sitio"' EXIT
"$raiz/scripts/demo-config.sh" "$sitio" 0 "$1" "$bin" >/dev/null
ODBCSYSINI="$sitio/odbc" ODBCINI="$sitio/odbc/odbc-user.ini" LANG=C.UTF-8 \
    "$sitio/cgi-bin/deposito" instalar >/dev/null
