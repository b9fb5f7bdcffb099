#!/usr/bin/env bash
# A three-node Galera cluster of its own (scripts/galera-test-cluster.sh): the demo warehouse
# loaded on node 1 is on nodes 2 and 3, table by table; node 2 killed while node 1 writes comes
# back with the missed writes, among them a pick that reservas saved on node 1; the cluster stops
# leaving no process and no folder. Exit status 77 when MariaDB, Galera or rsync is missing.
# Usage: galera_test.sh <folder of the built programs>
set -euo pipefail

bin="$(cd "$1" && pwd)"
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
cluster_sh="$raiz/scripts/galera-test-cluster.sh"
if ! command -v mariadbd >/dev/null || [ ! -r /usr/lib/galera/libgalera_smm.so ] ||
    ! command -v rsync >/dev/null; then
    echo "SKIP - mariadb-server, galera-4 or rsync is not installed"
    exit 77
fi

dir="$(mktemp -d /tmp/deposito-galera.XXXXXX)"
limpiar() {
    local estado=$?
    set +e
    [ -d "$dir" ] && "$cluster_sh" stop "$dir" >/dev/null 2>&1
    rm -rf "$dir"
    exit "$estado"
}
trap limpiar EXIT

fallas=0
filas=0
ok() { echo "ok   - $*"; }
falla() {
    echo "FAIL - $*"
    fallas=$((fallas + 1))
}

# Reads on a node wait until it has applied everything committed in the cluster before them.
sql() { # node, statements
    mariadb --no-defaults --protocol=TCP -h 127.0.0.1 -P "$(cat "$dir/port$1")" -u root \
        --connect-timeout=10 -N -B deposito_test -e "SET SESSION wsrep_sync_wait=1; $2"
}

tablas() {
    sql 1 "SELECT table_name FROM information_schema.tables
           WHERE table_schema = 'deposito_test' ORDER BY table_name"
}

# Two lines per table: its row count, and the checksum of its rows.
huella() { # node
    local lista=() conteos=() t
    for t in $(tablas); do
        lista+=("$t")
        conteos+=("SELECT '$t', COUNT(*) FROM $t")
    done
    sql "$1" "$(printf '%s UNION ALL ' "${conteos[@]:1}") ${conteos[0]};
              CHECKSUM TABLE $(IFS=,; echo "${lista[*]}")"
}

# The tables of node 1 are on node n, row for row.
comparar() { # node, description
    local propia ajena
    propia="$(huella 1)"
    ajena="$(huella "$1")"
    filas=$((filas + $(awk '$1 !~ /^deposito_test[.]/ {s += $2} END {print s}' <<<"$propia")))
    if [ "$propia" = "$ajena" ]; then
        ok "$2"
    else
        falla "$2:"
        diff <(echo "$propia") <(echo "$ajena") || true
    fi
}

"$cluster_sh" start "$dir" >/dev/null
ok "three nodes Synced in a cluster of 3"
[ "$(sql 1 "SELECT @@wsrep_retry_autocommit")" = 1 ] ||
    falla "wsrep_retry_autocommit is not at its default 1"

"$raiz/scripts/load-demo-mariadb.sh" -p "$(cat "$dir/port1")" deposito_test >/dev/null
sin_clave="$(sql 1 "SELECT t.table_name FROM information_schema.tables t
    WHERE t.table_schema = 'deposito_test' AND NOT EXISTS (
        SELECT 1 FROM information_schema.table_constraints c
        WHERE c.table_schema = t.table_schema AND c.table_name = t.table_name
          AND c.constraint_type = 'PRIMARY KEY')")"
if [ -z "$sin_clave" ]; then
    ok "every table loaded on node 1 has a primary key"
else
    falla "tables without a primary key: $sin_clave"
fi
# The tables the schema and the module's steps create, and the record of the steps.
esperadas=$(($(cat "$raiz"/db/mariadb/schema.sql "$raiz"/db/mariadb/modulo/*.sql |
    grep -c '^CREATE TABLE') + 1))
[ "$(tablas | wc -l)" -eq "$esperadas" ] ||
    falla "expected $esperadas tables, found $(tablas | wc -l)"
comparar 2 "the demo loaded on node 1 is on node 2"
comparar 3 "the demo loaded on node 1 is on node 3"

# A CGI request to a program of the demo folder, served by node 1, as lighttpd starts it.
cgi() { # program, action, body
    env -i ODBCSYSINI="$dir/demo/odbc" ODBCINI="$dir/demo/odbc/odbc-user.ini" LANG=C.UTF-8 \
        GATEWAY_INTERFACE=CGI/1.1 REQUEST_METHOD=POST SCRIPT_NAME="/$1" PATH_INFO="/$2" \
        QUERY_STRING= CONTENT_TYPE=application/x-www-form-urlencoded \
        CONTENT_LENGTH="${#3}" HTTP_COOKIE=dispositivo=PDA1 "$dir/demo/cgi-bin/$1" <<<"$3"
}
"$raiz/scripts/demo-config.sh" "$dir/demo" 8080 \
    "mariadb://root@127.0.0.1:$(cat "$dir/port1")/deposito_test" "$bin" >/dev/null

"$cluster_sh" stop-node "$dir" 2 kill
ok "node 2 killed, nodes 1 and 3 in a cluster of 2"
# Writes of the kinds the programs make, on node 1 while node 2 is away: a stock movement, a
# counter row (the table with an invisible key), a header state changed, a pick removed.
sql 1 "INSERT INTO ZQM00014 (codigo,tipo,articulo,descripcion,cantidad,ubicacion,fecha,
                             tipo_oper,codigo_oper,dispositivo)
       VALUES (9001,-1,3004,'Traslado de B-06 a A-05',24.00,'B-06',20241214,4,0,'PDA1');
       INSERT INTO ZQM00041 (cliente,cantidading,cantidadres,cantidadsal)
       VALUES ('Farmacias del Sur',0,0,0);
       UPDATE ZQM00005 SET estado=4 WHERE codigo=40002;
       DELETE FROM ZQM00009 WHERE codigo=7103"
respuesta="$(cgi reservas resSalvoLineaPickeo \
    "codigo=40002&articuloCodigo=1026&cantidad=1&caja=CARRO-01&ubicacion=C-07&cliente=1")"
if [[ "$respuesta" == *'"codigo": 0'* ]]; then
    ok "reservas saves a pick on node 1 while node 2 is away"
else
    falla "reservas did not save a pick on node 1: $respuesta"
fi
comparar 3 "node 3 has node 1's writes while node 2 is away"

# Where each node's log stands before node 2 starts again.
declare -A antes
for n in 1 2 3; do antes[$n]="$(wc -l <"$dir/n$n/log.txt")"; done
log_desde() { tail -n +"$((antes[$1] + 1))" "$dir/n$1/log.txt"; }
"$cluster_sh" start-node "$dir" 2
ok "node 2 Synced again in a cluster of 3"
comparar 2 "node 2 caught up with the writes it missed"
if [ "$(sql 2 "SELECT COUNT(*) FROM ZQM00006 WHERE codigo=40002 AND articulo=1026
              AND caja='CARRO-01' AND dispositivo='PDA1'")" = 1 ]; then
    ok "node 2 holds the pick saved while it was away"
else
    falla "node 2 does not hold the pick saved while it was away"
fi
# The joiner receives the missed write sets; its donor sends no copy of its data.
if log_desde 2 | grep -q "IST received" &&
    { log_desde 1; log_desde 3; } | grep -q "Bypassing state dump"; then
    ok "node 2 rejoined by incremental transfer, not a full copy"
else
    falla "node 2 did not rejoin by incremental transfer; its log:"
    log_desde 2 | grep -i "IST\|SST" | tail -20
fi
# A write on the rejoined node reaches the others.
sql 2 "INSERT INTO ZQM00041 (cliente,cantidading,cantidadres,cantidadsal) VALUES ('',0,0,0)"
comparar 3 "a write on the rejoined node 2 is on node 3"

# Two units writing the same rows at once on nodes 1 and 2, round after round: at most one is
# confirmed, and what is stored is what a confirmed one wrote (dataaccess_tests, GaleraDosNodos).
if DEPOSITO_GALERA_PUERTOS="$(cat "$dir/port1"),$(cat "$dir/port2")" \
    "$bin/dataaccess_tests" --gtest_filter='GaleraDosNodos.*' >"$dir/dos_nodos.txt" 2>&1; then
    ok "of two units on two nodes only a confirmed one is stored (300 rounds)"
else
    falla "two units on two nodes:"
    grep -E "Failure|round|both|confirmed|stored" "$dir/dos_nodos.txt" | head -20
fi

pids="$(cat "$dir"/n*/proceso)"
"$cluster_sh" stop "$dir"
vivos=""
for p in $pids; do
    ! kill -0 "$p" 2>/dev/null || vivos="$vivos $p"
done
if [ -z "$vivos" ] && [ ! -e "$dir" ]; then
    ok "stop ends every node and removes the folder"
else
    falla "after stop: processes$vivos, folder $(ls -d "$dir" 2>/dev/null)"
fi

echo "rows compared: $filas, failures: $fallas"
if [ -n "${DEPOSITO_CIFRAS:-}" ]; then
    printf 'peticiones 1\nfallas_inyectadas 1\nfilas_revisadas %s\nviolaciones %s\n' "$filas" "$fallas" \
        >"$DEPOSITO_CIFRAS/galera_cluster_arranque.txt"
fi
exit $((fallas > 0))
