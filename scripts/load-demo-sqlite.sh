#!/usr/bin/env bash
# Creates a fresh SQLite warehouse database holding the schema and the demo
# data, in WAL journal mode: the host system's tables (db/sqlite/schema.sql),
# then the module's (`deposito instalar`, from the programs built in
# DEPOSITO_BIN_DIR, build/bin when unset), then the demo data.
#
# Usage: scripts/load-demo-sqlite.sh DBFILE
#
# An existing DBFILE (and its -wal/-shm companions) is replaced.  Needs the
# sqlite3 command-line tool; when it is missing and the script runs as root,
# it installs the Debian package sqlite3 with apt-get.

set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

usage() { echo "usage: $0 DBFILE" >&2; exit 2; }
if [ $# -ne 1 ] || [ -z "$1" ]; then usage; fi
db=$1

root=$(cd "$(dirname "$0")/.." && pwd)
schema=$root/db/sqlite/schema.sql
data=$root/db/demo/demo_data.sql
for f in "$schema" "$data"; do
    [ -r "$f" ] || { echo "$0: missing $f" >&2; exit 1; }
done

if ! command -v sqlite3 >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "installing sqlite3..." >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y -q sqlite3 >/dev/null 2>&1 ||
            { apt-get update -q >/dev/null && apt-get install -y -q sqlite3 >/dev/null; }
    else
        echo "$0: the sqlite3 command-line tool is missing (Debian package sqlite3)" >&2
        exit 1
    fi
fi

dir=$(dirname "$db")
[ -d "$dir" ] || mkdir -p "$dir"
rm -f "$db" "$db-wal" "$db-shm" "$db-journal" "$db-escritores"

# One transaction for each part; stop at the first error.
if ! sqlite3 -bail "$db" >/dev/null <<EOF ||
PRAGMA journal_mode=WAL;
BEGIN;
.read '$schema'
COMMIT;
EOF
    ! "$root/scripts/lib/instalar-modulo.sh" "$db" ||
    ! sqlite3 -bail "$db" >/dev/null <<EOF
BEGIN;
.read '$data'
COMMIT;
EOF
then
    echo "$0: loading failed; $db removed" >&2
    rm -f "$db" "$db-wal" "$db-shm" "$db-escritores"
    exit 1
fi

mode=$(sqlite3 "$db" 'PRAGMA journal_mode;')
arts=$(sqlite3 "$db" 'SELECT COUNT(*) FROM BELKO061;')
docs=$(sqlite3 "$db" 'SELECT COUNT(*) FROM BELKO085;')
echo "$db: schema and demo data loaded ($arts articles, $docs reservations and outgoing documents; journal mode $mode)"
