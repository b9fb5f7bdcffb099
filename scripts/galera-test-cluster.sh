#!/usr/bin/env bash
# Throwaway three-node MariaDB Galera cluster on 127.0.0.1 for the tests and the demo.
#
#   galera-test-cluster.sh start DIR         creates the cluster in DIR (which must not hold one
#                                            yet): node 1 starts a new cluster, nodes 2 and 3 join
#                                            it with a full copy (rsync); waits until all three are
#                                            Synced in a cluster of 3, creates the database
#                                            deposito_test (utf8mb4, texts compared exactly as in
#                                            the warehouse schema) once, writes the client ports to
#                                            DIR/port1, DIR/port2 and DIR/port3 and prints them.
#   galera-test-cluster.sh stop DIR          stops every node it started in DIR and removes DIR.
#   galera-test-cluster.sh stop-node DIR N [clean|kill]
#                                            stops node N (1 to 3): kill (the default) ends it with
#                                            SIGKILL, as a crash or a pulled cable would; clean
#                                            shuts it down. Waits until the other nodes see a
#                                            cluster of 2.
#   galera-test-cluster.sh start-node DIR N  starts node N again on its ports. It first asks the
#                                            node's data for its last committed position
#                                            (--wsrep-recover) and starts from there, so a donor
#                                            sends it only the missed write sets (IST), not a full
#                                            copy; waits until it is Synced in a cluster of 3.
#   galera-test-cluster.sh status DIR        one line per node: client port, state, cluster size.
#
# Every node listens on 127.0.0.1 only: its client port, its Galera port (gmcast.listen_addr),
# its incremental transfer port (ist.recv_addr) and its full-copy port (the rsync daemon of
# wsrep_sst_receive_address). Settings as measured on these machines: binlog_format=ROW,
# innodb_autoinc_lock_mode=2, wsrep_sst_method=rsync, wsrep_node_address=127.0.0.1:<Galera port>.
# wsrep_retry_autocommit stays at its default (1): an autocommit statement that loses a
# conflict with another node is retried once by the server before the client hears of it.
#
# The user root has no password: only for tests on this machine. As root the nodes run as the
# mysql user (mariadbd refuses root, and rsync transfers fail as root) in folders it owns; any
# other user runs them as itself. Every wait is bounded and fails with the node's log named.
# Installs nothing.
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

DB_NAME=deposito_test
PROVIDER=${GALERA_PROVIDER:-/usr/lib/galera/libgalera_smm.so}
NODOS="1 2 3"
ESPERA_ARRANQUE=120 # seconds for a node to start and reach Synced
ESPERA_PARADA=30    # seconds for a node to stop

die() {
    echo "galera-test-cluster: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start DIR | stop DIR | status DIR | stop-node DIR N [clean|kill]" \
        "| start-node DIR N" >&2
    exit 2
}

# free_ports N: N distinct ports on which nothing listens on 127.0.0.1, below the kernel's range
# for the local ports of outgoing connections: a port found free there can be taken by any
# client's socket before the node binds it (a node that cannot bind aborts).
# shellcheck source=lib/puerto.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/puerto.sh"

como=()
if [ "$(id -u)" -eq 0 ]; then
    como=(--user=mysql)
fi

cliente() { # node folder, client arguments...: the command-line client on the node's socket
    mariadb --no-defaults --socket="$1/sock" -u root --connect-timeout=5 "${@:2}"
}

# A status variable of the node, empty when the node does not answer.
variable() {
    cliente "$1" -N -B -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | cut -f2 || true
}

node_dir() {
    [[ "$2" =~ ^[123]$ ]] || die "no node $2 (nodes are 1, 2 and 3)"
    echo "$1/n$2"
}

# The client, Galera, incremental transfer and full-copy ports of a node.
read_ports() {
    [ -f "$1/puertos" ] || die "no node in $1"
    cat "$1/puertos"
}

# Starts mariadbd for a node in the background and records its process id; extra options follow.
launch() {
    local nodo=$1 cluster=$2
    shift 2
    local cp gp ip sp
    read -r cp gp ip sp < <(read_ports "$nodo")
    mariadbd --no-defaults "${como[@]}" --datadir="$nodo/data" --port="$cp" \
        --bind-address=127.0.0.1 --socket="$nodo/sock" --pid-file="$nodo/pid" --tmpdir="$nodo/tmp" \
        --log-error="$nodo/log.txt" --character-set-server=utf8mb4 \
        --binlog-format=ROW --innodb-autoinc-lock-mode=2 --innodb-buffer-pool-size=64M \
        --wsrep-on=ON --wsrep-provider="$PROVIDER" --wsrep-cluster-name=deposito_prueba \
        --wsrep-cluster-address="gcomm://$cluster" --wsrep-node-name="deposito-$(basename "$nodo")" \
        --wsrep-node-address="127.0.0.1:$gp" --wsrep-sst-method=rsync \
        --wsrep-sst-receive-address="127.0.0.1:$sp" \
        --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$gp;ist.recv_addr=127.0.0.1:$ip;gcache.size=32M" \
        "$@" >>"$nodo/salida.txt" 2>&1 &
    echo $! >"$nodo/proceso"
}

# Waits until the node is Synced and sees a cluster of `tamano` nodes.
wait_synced() {
    local nodo=$1 tamano=$2 tries=0 estado="" miembros=""
    local pid
    pid=$(cat "$nodo/proceso")
    while :; do
        estado=$(variable "$nodo" wsrep_local_state_comment)
        miembros=$(variable "$nodo" wsrep_cluster_size)
        [ "$estado" = Synced ] && [ "$miembros" = "$tamano" ] && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            # The caller may remove the folder: the log's last lines go with the message.
            tail -n 25 "$nodo/log.txt" >&2 2>/dev/null || true
            die "node $(basename "$nodo") ended while starting, see $nodo/log.txt"
        fi
        tries=$((tries + 1))
        [ "$tries" -le $((ESPERA_ARRANQUE * 5)) ] ||
            die "node $(basename "$nodo") not Synced in a cluster of $tamano after" \
                "${ESPERA_ARRANQUE}s (state '${estado:-no answer}', size '${miembros:-?}')," \
                "see $nodo/log.txt"
        sleep 0.2
    done
}

# Waits until the node answers with a cluster of `tamano` nodes (after another one left).
wait_size() {
    local nodo=$1 tamano=$2 tries=0
    until [ "$(variable "$nodo" wsrep_cluster_size)" = "$tamano" ]; do
        tries=$((tries + 1))
        [ "$tries" -le $((ESPERA_ARRANQUE * 5)) ] ||
            die "node $(basename "$nodo") does not see a cluster of $tamano, see $nodo/log.txt"
        sleep 0.2
    done
}

cluster_address() {
    local dir=$1 n gp lista=()
    for n in $NODOS; do
        read -r _ gp _ _ < <(read_ports "$dir/n$n")
        lista+=("127.0.0.1:$gp")
    done
    (
        IFS=,
        echo "${lista[*]}"
    )
}

running() {
    [ -f "$1/proceso" ] && kill -0 "$(cat "$1/proceso")" 2>/dev/null
}

start() {
    local dir=$1
    command -v mariadbd >/dev/null || die "no MariaDB server installed (package mariadb-server)"
    [ -r "$PROVIDER" ] || die "no Galera provider at $PROVIDER (package galera-4)"
    command -v rsync >/dev/null || die "rsync is missing (package rsync)"
    [ ! -e "$dir/n1" ] || die "$dir already holds a cluster"
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    [ ${#dir} -le 80 ] || die "folder path too long for the servers' sockets: $dir"
    if [ "$(id -u)" -eq 0 ]; then
        id mysql >/dev/null 2>&1 || die "the mysql user does not exist"
    fi

    local puertos n
    read -r -a puertos < <(free_ports 12)
    [ ${#puertos[@]} -eq 12 ] || die "found no free ports"
    for n in $NODOS; do
        # Each node's temporary files in its own folder (see mariadb-test-server.sh).
        mkdir -p "$dir/n$n/data" "$dir/n$n/tmp"
        echo "${puertos[@]:$(((n - 1) * 4)):4}" >"$dir/n$n/puertos"
    done
    if [ "$(id -u)" -eq 0 ]; then
        chown -R mysql "$dir"
    fi
    # Only node 1 needs system tables: the joiners receive everything by full copy.
    mariadb-install-db --no-defaults "${como[@]}" --datadir="$dir/n1/data" --tmpdir="$dir/n1/tmp" \
        --auth-root-authentication-method=normal --skip-test-db >"$dir/n1/install.txt" 2>&1 ||
        die "mariadb-install-db failed, see $dir/n1/install.txt"

    local direccion
    direccion=$(cluster_address "$dir")
    launch "$dir/n1" "$direccion" --wsrep-new-cluster
    wait_synced "$dir/n1" 1
    # One joiner at a time: each takes a full copy from a Synced donor.
    launch "$dir/n2" "$direccion"
    wait_synced "$dir/n2" 2
    launch "$dir/n3" "$direccion"
    wait_synced "$dir/n3" 3
    wait_synced "$dir/n1" 3

    cliente "$dir/n1" -e \
        "CREATE DATABASE $DB_NAME CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin" ||
        die "could not create the database $DB_NAME"
    local cp
    for n in $NODOS; do
        read -r cp _ _ _ < <(read_ports "$dir/n$n")
        echo "$cp" >"$dir/port$n"
    done
    cat "$dir/port1" "$dir/port2" "$dir/port3"
}

# Stops one node: clean (shutdown through the client, SIGKILL when it does not end in time)
# or kill (SIGKILL at once). Also ends an rsync daemon a full copy left behind.
halt_node() {
    local nodo=$1 modo=$2 pid="" tries=0
    [ -f "$nodo/proceso" ] && pid=$(cat "$nodo/proceso")
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        if [ "$modo" = clean ]; then
            cliente "$nodo" -e "SHUTDOWN" >/dev/null 2>&1 || kill -TERM "$pid" 2>/dev/null || true
            while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt $((ESPERA_PARADA * 10)) ]; do
                tries=$((tries + 1))
                sleep 0.1
            done
        fi
        kill -KILL "$pid" 2>/dev/null || true
        tries=0
        while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 100 ]; do
            tries=$((tries + 1))
            sleep 0.1
        done
    fi
    local rsync_pid
    if [ -f "$nodo/data/rsync_sst.pid" ]; then
        rsync_pid=$(cat "$nodo/data/rsync_sst.pid" 2>/dev/null || true)
        [ -z "$rsync_pid" ] || kill -KILL "$rsync_pid" 2>/dev/null || true
    fi
    rm -f "$nodo/proceso"
}

stop() {
    local dir=$1 n
    [ -d "$dir" ] || die "no folder $dir"
    # Joiners first, so that the last node does not wait for the others to leave.
    for n in 3 2 1; do
        [ -d "$dir/n$n" ] && halt_node "$dir/n$n" clean
    done
    rm -rf -- "$dir"
}

stop_node() {
    local dir=$1 nodo modo=${3:-kill} n
    nodo=$(node_dir "$dir" "$2")
    case $modo in clean | kill) ;; *) usage ;; esac
    running "$nodo" || die "node $2 is not running"
    halt_node "$nodo" "$modo"
    for n in $NODOS; do
        [ "$n" = "$2" ] || ! running "$dir/n$n" || wait_size "$dir/n$n" 2
    done
}

start_node() {
    local dir=$1 nodo
    dir=$(cd "$dir" && pwd)
    nodo=$(node_dir "$dir" "$2")
    running "$nodo" && die "node $2 is running already"
    local direccion posicion
    direccion=$(cluster_address "$dir")
    # The last position the node's data holds; the server prints it to its log and ends.
    : >"$nodo/recuperacion.txt"
    [ "$(id -u)" -ne 0 ] || chown mysql "$nodo/recuperacion.txt"
    timeout "$ESPERA_ARRANQUE" mariadbd --no-defaults "${como[@]}" --datadir="$nodo/data" \
        --tmpdir="$nodo/tmp" --log-error="$nodo/recuperacion.txt" --wsrep-on=ON --wsrep-provider="$PROVIDER" \
        --wsrep-cluster-address="gcomm://$direccion" --binlog-format=ROW --innodb-buffer-pool-size=64M --skip-networking \
        --socket="$nodo/sock-recuperacion" --pid-file="$nodo/pid-recuperacion" \
        --wsrep-recover >/dev/null 2>&1 ||
        die "--wsrep-recover of node $2 failed, see $nodo/recuperacion.txt"
    posicion=$(sed -n 's/.*WSREP: Recovered position: *\([^ ]*\).*/\1/p' \
        "$nodo/recuperacion.txt" | tail -1)
    [ -n "$posicion" ] || die "no recovered position for node $2, see $nodo/recuperacion.txt"
    launch "$nodo" "$direccion" --wsrep-start-position="$posicion"
    wait_synced "$nodo" 3
}

status() {
    local dir=$1 n cp
    [ -d "$dir" ] || die "no folder $dir"
    for n in $NODOS; do
        read -r cp _ _ _ < <(read_ports "$dir/n$n")
        if running "$dir/n$n"; then
            echo "node $n port $cp state $(variable "$dir/n$n" wsrep_local_state_comment)" \
                "cluster_size $(variable "$dir/n$n" wsrep_cluster_size)"
        else
            echo "node $n port $cp down"
        fi
    done
}

[ $# -ge 2 ] || usage
case $1 in
    start) [ $# -eq 2 ] || usage; start "$2" ;;
    stop) [ $# -eq 2 ] || usage; stop "$2" ;;
    status) [ $# -eq 2 ] || usage; status "$2" ;;
    stop-node)
        if [ $# -lt 3 ] || [ $# -gt 4 ]; then usage; fi
        stop_node "$2" "$3" "${4:-kill}"
        ;;
    start-node) [ $# -eq 3 ] || usage; start_node "$2" "$3" ;;
    *) usage ;;
esac
