#!/usr/bin/env bash
# Loads the warehouse schema and the demo data into a PostgreSQL database,
# creating the database when it does not exist: the host system's tables
# (db/postgresql/schema.sql), then the module's (`deposito instalar`, from the
# programs built in DEPOSITO_BIN_DIR, build/bin when unset), then the demo
# data.
#
# Usage:
#   scripts/load-demo-postgresql.sh [-h HOST] [-p PORT] [-U USER] [--replace] DBNAME
#
# The server and the login come from the options or from the standard libpq
# environment variables (PGHOST, PGPORT, PGUSER, PGPASSWORD or ~/.pgpass),
# for example:
#   PGHOST=127.0.0.1 PGPORT=5432 PGUSER=postgres scripts/load-demo-postgresql.sh deposito
# DBNAME may also come from PGDATABASE.
#
# A new database is created with UTF8 encoding.  When the database already
# holds the warehouse tables the script stops, unless --replace is given:
# then the warehouse tables (including ZQM00041 and TABLESUPDATE, which the
# programs create) are dropped first.  Each of the three parts runs in a
# transaction of its own.

set -euo pipefail

usage() {
    echo "usage: $0 [-h HOST] [-p PORT] [-U USER] [--replace] DBNAME" >&2
    exit 2
}

# --help, or -h alone (with a value -h names the host): prints the usage above and does
# nothing else.
ayuda() {
    sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
    exit 0
}
if [ $# -eq 1 ] && [ "$1" = -h ]; then ayuda; fi

replace=0
db=${PGDATABASE:-}
while [ $# -gt 0 ]; do
    case $1 in
        -h) [ $# -ge 2 ] || usage; export PGHOST=$2; shift 2 ;;
        -p) [ $# -ge 2 ] || usage; export PGPORT=$2; shift 2 ;;
        -U) [ $# -ge 2 ] || usage; export PGUSER=$2; shift 2 ;;
        --replace) replace=1; shift ;;
        --help) ayuda ;;
        -*) usage ;;
        *) db=$1; shift ;;
    esac
done
[ -n "$db" ] || usage

root=$(cd "$(dirname "$0")/.." && pwd)
schema=$root/db/postgresql/schema.sql
data=$root/db/demo/demo_data.sql
for f in "$schema" "$data"; do
    [ -r "$f" ] || { echo "$0: missing $f" >&2; exit 1; }
done

# psql may live only in the versioned server folder.
if ! command -v psql >/dev/null 2>&1; then
    for d in /usr/lib/postgresql/*/bin; do
        [ -x "$d/psql" ] && PATH=$d:$PATH
    done
fi
command -v psql >/dev/null 2>&1 ||
    { echo "$0: psql not found (Debian package postgresql-client)" >&2; exit 1; }

export PGCLIENTENCODING=UTF8
export PGOPTIONS="${PGOPTIONS:-} -c client_min_messages=warning"
unset PGDATABASE
psql_q() { psql -X -q -v ON_ERROR_STOP=1 "$@"; }

# Connect to a maintenance database to look for the target and create it.
maint=postgres
psql_q -d "$maint" -c 'SELECT 1' >/dev/null 2>&1 || maint=template1
exists=$(echo "SELECT 1 FROM pg_database WHERE datname = :'n';" |
    psql_q -d "$maint" -tA -v n="$db")
if [ "$exists" != "1" ]; then
    echo "creating database $db"
    echo "CREATE DATABASE :\"n\" ENCODING 'UTF8' TEMPLATE template0;" |
        psql_q -d "$maint" -v n="$db"
fi

# The warehouse tables: those the schema and the module's steps create, the module's record of
# its steps, and the two the programs create.
tables="$(sed -n 's/^CREATE TABLE \(IF NOT EXISTS \)\{0,1\}\([A-Za-z0-9_]*\) (.*/\2/p' \
    "$schema" "$root"/db/postgresql/modulo/*.sql) ZQMESQUEMA ZQM00041 TABLESUPDATE"

present=$(psql_q -d "$db" -tA -c "SELECT COUNT(*) FROM information_schema.tables
    WHERE table_schema = current_schema() AND table_name IN ('belko061', 'zqm00014')")
drop=
if [ "$present" != "0" ]; then
    if [ $replace -eq 0 ]; then
        echo "$0: database $db already holds the warehouse tables; use --replace to reload it" >&2
        exit 1
    fi
    echo "dropping the warehouse tables of $db"
    drop=$(mktemp)
    trap 'rm -f "$drop"' EXIT
    for t in $tables; do echo "DROP TABLE IF EXISTS $t;"; done > "$drop"
fi

psql_q -d "$db" --single-transaction ${drop:+-f "$drop"} -f "$schema" >/dev/null
"$root/scripts/lib/instalar-modulo.sh" \
    "postgresql://${PGUSER:-postgres}@${PGHOST:-127.0.0.1}:${PGPORT:-5432}/$db"
psql_q -d "$db" --single-transaction -f "$data" >/dev/null

arts=$(psql_q -d "$db" -tA -c 'SELECT COUNT(*) FROM BELKO061')
docs=$(psql_q -d "$db" -tA -c 'SELECT COUNT(*) FROM BELKO085')
echo "$db: schema and demo data loaded ($arts articles, $docs reservations and outgoing documents)"
