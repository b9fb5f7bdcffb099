#!/usr/bin/env bash
# Loads the warehouse schema and the demo data into a MariaDB database,
# creating the database when it does not exist: the host system's tables
# (db/mariadb/schema.sql), then the module's (`deposito instalar`, from the
# programs built in DEPOSITO_BIN_DIR, build/bin when unset; it logs in with
# the same user and no password), then the demo data.
#
# Usage:
#   scripts/load-demo-mariadb.sh [-h HOST] [-p PORT] [-U USER] [--replace] DBNAME
#
# The server and the login come from the options or from the environment
# variables MARIADB_HOST (127.0.0.1), MARIADB_PORT (3306), MARIADB_USER (root)
# and MARIADB_PASSWORD (none), for example:
#   MARIADB_PORT=3306 scripts/load-demo-mariadb.sh deposito
# DBNAME may also come from MARIADB_DATABASE. The client always connects over
# TCP, so a Galera node is reached by its client port like a single server.
#
# A new database is created with utf8mb4 and texts compared exactly
# (utf8mb4_nopad_bin). When the database already holds the warehouse tables
# the script stops, unless --replace is given: then the warehouse tables are
# dropped first. The schema's statements commit one by one (MariaDB commits
# every CREATE); the demo rows go in as one transaction, which on a Galera
# node replicates to the other nodes when it commits.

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

host=${MARIADB_HOST:-127.0.0.1}
port=${MARIADB_PORT:-3306}
user=${MARIADB_USER:-root}
db=${MARIADB_DATABASE:-}
replace=0
while [ $# -gt 0 ]; do
    case $1 in
        -h) [ $# -ge 2 ] || usage; host=$2; shift 2 ;;
        -p) [ $# -ge 2 ] || usage; port=$2; shift 2 ;;
        -U) [ $# -ge 2 ] || usage; user=$2; shift 2 ;;
        --replace) replace=1; shift ;;
        --help) ayuda ;;
        -*) usage ;;
        *) db=$1; shift ;;
    esac
done
[ -n "$db" ] || usage
# The name goes into statements unquoted: keep it to a plain identifier.
[[ "$db" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || { echo "$0: not a plain database name: $db" >&2; exit 2; }
[[ "$port" =~ ^[0-9]+$ ]] || { echo "$0: not a port: $port" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
schema=$root/db/mariadb/schema.sql
data=$root/db/demo/demo_data.sql
for f in "$schema" "$data"; do
    [ -r "$f" ] || { echo "$0: missing $f" >&2; exit 1; }
done
command -v mariadb >/dev/null 2>&1 ||
    { echo "$0: the mariadb client is missing (Debian package mariadb-client)" >&2; exit 1; }

# The password, when there is one, goes through the environment, not the
# command line.
if [ -n "${MARIADB_PASSWORD:-}" ]; then
    export MYSQL_PWD=$MARIADB_PASSWORD
fi
cliente() {
    mariadb --no-defaults --protocol=TCP -h "$host" -P "$port" -u "$user" \
        --default-character-set=utf8mb4 --batch --skip-column-names --connect-timeout=10 "$@"
}

cliente -e "CREATE DATABASE IF NOT EXISTS $db CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin"

# The warehouse tables: those the schema and the module's steps create (the counters and stamps
# tables among them), and the module's record of its steps.
tables=$(sed -n 's/^CREATE TABLE \(IF NOT EXISTS \)\{0,1\}\([A-Za-z0-9_]*\) (.*/\2/p' \
    "$schema" "$root"/db/mariadb/modulo/*.sql | paste -sd, -),ZQMESQUEMA

present=$(cliente -e "SELECT COUNT(*) FROM information_schema.tables
    WHERE table_schema = '$db' AND table_name IN ('BELKO061', 'ZQM00014')")
if [ "$present" != "0" ]; then
    if [ $replace -eq 0 ]; then
        echo "$0: database $db already holds the warehouse tables; use --replace to reload it" >&2
        exit 1
    fi
    echo "dropping the warehouse tables of $db"
    cliente "$db" -e "DROP TABLE IF EXISTS $tables"
fi

cliente "$db" < "$schema"
"$root/scripts/lib/instalar-modulo.sh" "mariadb://$user@$host:$port/$db"
{
    echo "START TRANSACTION;"
    cat "$data"
    echo "COMMIT;"
} | cliente "$db"

arts=$(cliente "$db" -e 'SELECT COUNT(*) FROM BELKO061')
docs=$(cliente "$db" -e 'SELECT COUNT(*) FROM BELKO085')
echo "$db: schema and demo data loaded ($arts articles, $docs reservations and outgoing documents)"
