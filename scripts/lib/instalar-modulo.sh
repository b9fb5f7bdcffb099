#!/usr/bin/env bash
# Creates the mobile module's tables in a database that holds the host system's tables, with
# `deposito instalar` reached through the data source of a throwaway site folder (as
# scripts/demo-config.sh writes it): what the demo loaders run between the host tables and the
# demo data.
# Usage: scripts/lib/instalar-modulo.sh DATABASE
#   DATABASE as scripts/demo-config.sh takes it: a SQLite file,
#   postgresql://[user@]host:port/name or mariadb://[user@]host:port/name.
# The built programs come from DEPOSITO_BIN_DIR (build/bin when unset).
set -euo pipefail
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
[ $# -eq 1 ] || { echo "usage: $0 DATABASE" >&2; exit 2; }
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${DEPOSITO_BIN_DIR:-$raiz/build/bin}"
[ -x "$bin/deposito" ] || {
    echo "$0: $bin/deposito is missing: build the programs first (scripts/build.sh)" >&2
    exit 1
}
sitio="$(mktemp -d /tmp/deposito-instalar.XXXXXX)"
trap 'rm -rf "$sitio"' EXIT
if [[ "$1" == *://* ]]; then
    # A database on a server: the data source as the demo's site has it.
    for programa in reservas ingresos; do
        [ -x "$bin/$programa" ] || {
            echo "$0: $bin/$programa is missing: build the programs first (scripts/build.sh)" >&2
            exit 1
        }
    done
    "$raiz/scripts/demo-config.sh" "$sitio" 0 "$1" "$bin" >/dev/null
    cfg="$sitio/cgi-bin/site.cfg"
else
    # A SQLite file, which every test's demo load makes: the few lines of its data source
    # (those of scripts/demo-config.sh), without the rest of a site folder.
    mkdir -p "$sitio/odbc"
    controladores=/usr/lib/x86_64-linux-gnu/odbc
    [ -d "$controladores" ] ||
        controladores="$(dirname "$(dpkg -L libsqliteodbc | grep 'libsqlite3odbc.so$' | head -1)")"
    printf '[SQLite3]\nDriver=%s/libsqlite3odbc.so\n' "$controladores" > "$sitio/odbc/odbcinst.ini"
    printf '[DEPOSITO]\nDriver=SQLite3\nDatabase=%s\nJournalMode=WAL\nTimeout=10000\n' \
        "$(readlink -f "$1")" > "$sitio/odbc/odbc.ini"
    : > "$sitio/odbc/odbc-user.ini"
    printf 'DBALIASDEPOSITO=DEPOSITO\nDBALIAS=DEPOSITO\n' > "$sitio/site.cfg"
    cfg="$sitio/site.cfg"
fi
ODBCSYSINI="$sitio/odbc" ODBCINI="$sitio/odbc/odbc-user.ini" LANG=C.UTF-8 \
    "$bin/deposito" --config "$cfg" instalar >/dev/null
