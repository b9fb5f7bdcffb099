#!/usr/bin/env bash
# Throwaway MariaDB server for the tests.
#
#   mariadb-test-server.sh start DIR   creates a server in DIR (which must not hold one yet),
#                                      listening on 127.0.0.1 on a free port, with the database
#                                      deposito_test (utf8mb4, texts compared exactly as in the
#                                      warehouse schema); writes the port to DIR/port and
#                                      prints it.
#   mariadb-test-server.sh stop DIR    stops that server and removes DIR.
#   mariadb-test-server.sh halt DIR [fast|immediate]
#                                      stops that server and keeps DIR (fast when not given: a
#                                      clean shutdown that ends the open connections; immediate:
#                                      the server is killed at once and recovers when started
#                                      again), for tests of a database that goes away.
#   mariadb-test-server.sh resume DIR  starts a halted server again on its port and data folder,
#                                      and waits until it accepts connections.
#
# The user root has no password: only for tests on this machine. As root the server runs as the
# mysql user in a folder it owns; any other user runs it as itself. Installs nothing.
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

DB_NAME=deposito_test
# As root the server runs as the mysql user.
COMO=()
if [ "$(id -u)" -eq 0 ]; then
    COMO=(--user=mysql)
fi

die() {
    echo "mariadb-test-server: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start DIR | stop DIR | halt DIR [fast|immediate] | resume DIR" >&2
    exit 2
}

# port_in_use, random_port: the ports' one rule, below the kernel's range for the local ports
# of outgoing connections (one of those could hold the port when the server binds it, at the
# start or when it starts again).
# shellcheck source=lib/puerto.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/puerto.sh"

cliente() {  # runs the command-line client on the server's socket
    mariadb --no-defaults --socket="$1/sock" -u root "${@:2}"
}

# Starts the server of DIR in the background on port $2 and waits (at most 30 s) until it
# accepts connections; fails when it quits or does not answer by then (it is then stopped).
lanzar() {
    local dir=$1 port=$2 pid tries=0
    mariadbd --no-defaults "${COMO[@]}" --datadir="$dir/data" --port="$port" \
        --bind-address=127.0.0.1 --socket="$dir/sock" --pid-file="$dir/pid" \
        --tmpdir="$dir/tmp" --log-error="$dir/log.txt" --character-set-server=utf8mb4 \
        --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 >/dev/null 2>&1 &
    pid=$!
    until cliente "$dir" -e "SELECT 1" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if ! kill -0 "$pid" 2>/dev/null; then
            return 1
        fi
        if [ "$tries" -gt 300 ]; then
            kill -9 "$pid" 2>/dev/null || true
            return 1
        fi
        sleep 0.1
    done
}

# Waits (at most 30 s) until process $1 has ended; fails when it has not.
esperar_fin() {
    local tries=0
    while kill -0 "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -le 300 ] || return 1
        sleep 0.1
    done
}

start() {
    local dir=$1
    command -v mariadbd >/dev/null || die "no MariaDB server installed (package mariadb-server)"
    [ ! -e "$dir/data" ] || die "$dir already holds a server"
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    [ ${#dir} -le 90 ] || die "folder path too long for the server's socket: $dir"
    # A temporary folder of the server's own: servers installed at once with the shared /tmp
    # crashed now and then while making their system tables (signal 11 in an Aria temporary
    # table's drop).
    mkdir -p "$dir/tmp"
    if [ "$(id -u)" -eq 0 ]; then
        id mysql >/dev/null 2>&1 || die "the mysql user does not exist"
        chown mysql "$dir" "$dir/tmp"
    fi

    mariadb-install-db --no-defaults "${COMO[@]}" --datadir="$dir/data" --tmpdir="$dir/tmp" \
        --auth-root-authentication-method=normal --skip-test-db >"$dir/install.txt" 2>&1 ||
        die "mariadb-install-db failed, see $dir/install.txt"

    local port="" attempt candidate
    for attempt in $(seq 1 20); do
        candidate=$(random_port)
        port_in_use "$candidate" && continue
        if lanzar "$dir" "$candidate"; then
            port=$candidate
            break
        fi
        grep -q "Address already in use\|Can't start server" "$dir/log.txt" 2>/dev/null ||
            die "the server did not start (attempt $attempt), see $dir/log.txt"
    done
    [ -n "$port" ] || die "found no free port"

    cliente "$dir" -e "CREATE DATABASE $DB_NAME CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin" ||
        die "could not create the database $DB_NAME"
    echo "$port" >"$dir/port"
    echo "$port"
}

stop() {
    local dir=$1
    [ -d "$dir" ] || die "no folder $dir"
    if [ -S "$dir/sock" ]; then
        mariadb-admin --no-defaults --socket="$dir/sock" -u root shutdown >/dev/null 2>&1 || true
    fi
    if [ -f "$dir/pid" ]; then
        local pid tries=0
        pid=$(cat "$dir/pid")
        while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 100 ]; do
            tries=$((tries + 1))
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf -- "$dir"
}

halt() {
    local dir=$1 mode=${2:-fast} pid
    case $mode in fast | immediate) ;; *) usage ;; esac
    [ -f "$dir/port" ] || die "no server in $dir"
    [ -f "$dir/pid" ] || die "the server in $dir is not running"
    pid=$(cat "$dir/pid")
    if [ "$mode" = fast ]; then
        mariadb-admin --no-defaults --socket="$dir/sock" -u root shutdown >/dev/null ||
            die "the server in $dir refused to shut down"
    else
        kill -9 "$pid" 2>/dev/null || die "the server in $dir is not running"
    fi
    esperar_fin "$pid" || die "the server in $dir did not stop"
    # A killed server leaves its pid file, naming a process that may be another one later.
    rm -f -- "$dir/pid"
}

resume() {
    local dir port
    dir=$(cd "$1" && pwd) || die "no folder $1"
    [ -f "$dir/port" ] || die "no server in $dir"
    [ ! -f "$dir/pid" ] || die "the server in $dir is running"
    port=$(cat "$dir/port")
    lanzar "$dir" "$port" ||
        die "the server did not start again: $(tail -n 3 "$dir/log.txt" 2>/dev/null)"
}

case ${1:-} in
    start) [ $# -eq 2 ] || usage; start "$2" ;;
    stop) [ $# -eq 2 ] || usage; stop "$2" ;;
    halt) [ $# -eq 2 ] || [ $# -eq 3 ] || usage; halt "$2" "${3:-fast}" ;;
    resume) [ $# -eq 2 ] || usage; resume "$2" ;;
    *) usage ;;
esac
