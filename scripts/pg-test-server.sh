#!/usr/bin/env bash
# Throwaway PostgreSQL 15 server for the tests.
#
#   pg-test-server.sh start DIR   creates a server in DIR (which must not hold one yet), listening
#                                 on 127.0.0.1 on a free port, with the database deposito_test;
#                                 writes the port to DIR/port and prints it.
#   pg-test-server.sh stop DIR    stops that server and removes DIR.
#   pg-test-server.sh halt DIR [fast|immediate]
#                                 stops that server and keeps DIR (fast when not given: open
#                                 connections are ended; immediate: the server quits at once and
#                                 recovers when started again), for tests of a database that goes away.
#   pg-test-server.sh resume DIR  starts a halted server again on its port.
#
# Authentication is "trust" for the user postgres: only for tests on this machine. Roles that are
# members of deposito_con_clave (made here, no login) must give their password (SCRAM), so that
# tests can see a login refused. initdb refuses
# to run as root, so as root the server runs as the postgres user in a folder it owns; any other
# user runs it as itself. Installs nothing.
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
DB_NAME=deposito_test

die() {
    echo "pg-test-server: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start DIR | stop DIR | halt DIR [fast|immediate] | resume DIR" >&2
    exit 2
}

# Runs a command as the server's owner.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# port_in_use, random_port: the ports' one rule, below the kernel's range for the local ports
# of outgoing connections (one of those could hold the port when the server binds it, at the
# start or when it starts again).
# shellcheck source=lib/puerto.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/puerto.sh"

start() {
    local dir=$1
    [ -x "$PGBIN/initdb" ] || die "no PostgreSQL binaries in $PGBIN"
    [ ! -e "$dir/data" ] || die "$dir already holds a server"
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ "$(id -u)" -eq 0 ]; then
        id postgres >/dev/null 2>&1 || die "the postgres user does not exist"
        chown postgres "$dir"
        as_owner test -w "$dir" || die "the postgres user cannot reach $dir (check its parent folders)"
    fi
    # The server's socket file goes into DIR; its path must stay under the Unix limit.
    [ ${#dir} -le 90 ] || die "folder path too long for the server's socket: $dir"

    as_owner "$PGBIN/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 \
        --auth-local=trust --auth-host=trust >"$dir/initdb.txt" 2>&1 ||
        die "initdb failed, see $dir/initdb.txt"
    # The first matching line wins: password logins for the group's members before "trust".
    as_owner sed -i '1i host all +deposito_con_clave 127.0.0.1/32 scram-sha-256' \
        "$dir/data/pg_hba.conf"

    # Try a few random ports: another process may take a free one between the check and the start.
    local port="" attempt candidate
    for attempt in $(seq 1 20); do
        candidate=$(random_port)
        port_in_use "$candidate" && continue
        if as_owner "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/log.txt" -w -t 60 \
            -o "-p $candidate -c listen_addresses=127.0.0.1 -k $dir" start >/dev/null; then
            port=$candidate
            break
        fi
        # A failed start leaves no server behind; try the next port only if the port was the cause.
        grep -q "could not bind\|Address already in use" "$dir/log.txt" 2>/dev/null ||
            die "the server did not start (attempt $attempt), see $dir/log.txt"
    done
    [ -n "$port" ] || die "found no free port"

    local tries=0
    until "$PGBIN/pg_isready" -q -h 127.0.0.1 -p "$port" -U postgres; do
        tries=$((tries + 1))
        [ "$tries" -le 100 ] || die "the server does not accept connections, see $dir/log.txt"
        sleep 0.1
    done
    "$PGBIN/createdb" -h 127.0.0.1 -p "$port" -U postgres "$DB_NAME" ||
        die "could not create the database $DB_NAME"
    "$PGBIN/psql" -q -X -h 127.0.0.1 -p "$port" -U postgres -d postgres \
        -c "CREATE ROLE deposito_con_clave NOLOGIN" >/dev/null ||
        die "could not create the role deposito_con_clave"
    echo "$port" >"$dir/port"
    echo "$port"
}

stop() {
    local dir=$1
    [ -d "$dir" ] || die "no folder $dir"
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$PGBIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null ||
            die "the server in $dir did not stop"
    fi
    rm -rf -- "$dir"
}

halt() {
    local dir=$1 mode=${2:-fast}
    case $mode in fast | immediate) ;; *) usage ;; esac
    [ -f "$dir/port" ] || die "no server in $dir"
    as_owner "$PGBIN/pg_ctl" -D "$dir/data" -m "$mode" -w stop >/dev/null ||
        die "the server in $dir did not stop"
}

resume() {
    local dir port
    dir=$(cd "$1" && pwd) || die "no folder $1"
    [ -f "$dir/port" ] || die "no server in $dir"
    port=$(cat "$dir/port")
    as_owner "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/log.txt" -w -t 60 \
        -o "-p $port -c listen_addresses=127.0.0.1 -k $dir" start >/dev/null ||
        die "the server did not start again: $(tail -n 3 "$dir/log.txt" 2>/dev/null)"
}

case ${1:-} in
    start) [ $# -eq 2 ] || usage; start "$2" ;;
    stop) [ $# -eq 2 ] || usage; stop "$2" ;;
    halt) [ $# -eq 2 ] || [ $# -eq 3 ] || usage; halt "$2" "${3:-fast}" ;;
    resume) [ $# -eq 2 ] || usage; resume "$2" ;;
    *) usage ;;
esac
