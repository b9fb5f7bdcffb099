#!/usr/bin/env bash
# The benchmark suite: builds the programs, the floor program and a trivial
# program (Release, into build-bench/), serves the demo warehouse on SQLite
# and, when a throwaway server can be started, on PostgreSQL, and prints one
# Markdown table:
#   action  each action of both programs as a CGI process against the floor
#           program, alternating, N runs each (bench/medir_acciones.py);
#           GET /ingresos/default against the trivial program;
#   web     requests per second, p50 and p99 through lighttpd with wrk, for
#           the mixed device workload and for the floor, with the programs and
#           the floor as CGI programs and as FastCGI responders (mod_fastcgi,
#           2 processes of each) (bench/medir_web.py);
#   growth  both lines loads on documents of 100, 1,000 and 10,000 articles
#           and the document lists of devices with 10, 100 and 1,000
#           documents (bench/generar_crecimiento.py, bench/medir_crecimiento.py);
#   memory  the peak resident size of the largest lines load of each program;
#   history the pick, its undo and both lines loads with 0, 10,000, 100,000 and
#           1,000,000 movements added to the stock ledger, one in ten on the
#           article picked, and the ratio to the fresh ledger
#           (bench/medir_historia.py); with --historia-base, the same for the
#           programs and schema of another checkout, side by side in one run,
#           and those again with an index that covers the sum over the ledger
#           (the side "base+index"); on SQLite, PostgreSQL and (in a throwaway
#           server) MariaDB.
#
# scripts/bench.sh capacidad [OPTIONS] builds the same way and runs the capacity
# benchmark instead (bench/capacidad.py OPTIONS: simulated devices in steps
# against the FastCGI demo on SQLite and PostgreSQL, until the 99th percentile
# of a scan passes 100 ms; bench/capacidad.py -h lists its options).
#
# Usage: scripts/bench.sh [-n RUNS] [--segundos S] [--solo-sqlite] [--sin-web]
#                         [--sin-crecimiento] [--sin-historia] [--historia-base DIR]
#                         [--rapido] [--bin DIR]
#   -n RUNS           timed runs of each action and of its floor (30)
#   --segundos S      seconds of each wrk run (10)
#   --solo-sqlite     leave PostgreSQL out
#   --sin-web         leave the wrk part out
#   --sin-crecimiento leave the growth and memory parts out
#   --sin-historia    leave the history part out
#   --historia-base DIR  another checkout of the project whose programs are built
#                     in DIR/build/bin: its load scripts make its databases and
#                     its programs are timed beside these in the history part,
#                     on its schema and on its schema with a covering index
#   --rapido          a quick check that every part works: 2 runs, 1 s of wrk,
#                     sizes of 10 and 100 articles and of 1 and 10 documents,
#                     histories of 0 and 1,000 movements
#   --bin DIR         the programs, floor and trivial program already built in
#                     DIR (the quick test's build): nothing is built or installed
# Installs what is missing (scripts/install-deps.sh bench). Traffic goes to
# 127.0.0.1 only; every server it starts is stopped and its files removed.
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

raiz="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = capacidad ]; then
    shift
    "$raiz/scripts/install-deps.sh" bench
    cmake -S "$raiz" -B "$raiz/build-bench" -DCMAKE_BUILD_TYPE=Release -DDEPOSITO_BENCH=ON \
        -DDEPOSITO_TESTS=OFF >/dev/null
    cmake --build "$raiz/build-bench" -j"$(nproc)" --target reservas ingresos >/dev/null
    exec /usr/bin/python3 "$raiz/bench/capacidad.py" --bin "$raiz/build-bench/bin" "$@"
fi
corridas=30
segundos=10
con_postgresql=1
con_web=1
con_crecimiento=1
con_historia=1
historia_base=""
pasos_historia=0,10000,100000,1000000
corridas_historia=7
articulos=100,1000,10000
documentos=10,100,1000
corridas_crecimiento=5
bin=""
while [ $# -gt 0 ]; do
    case $1 in
        -n) corridas=$2; shift 2 ;;
        --segundos) segundos=$2; shift 2 ;;
        --solo-sqlite) con_postgresql=0; shift ;;
        --sin-web) con_web=0; shift ;;
        --sin-crecimiento) con_crecimiento=0; shift ;;
        --sin-historia) con_historia=0; shift ;;
        --historia-base) historia_base=$(cd "$2" && pwd); shift 2 ;;
        --bin) bin=$(cd "$2" && pwd); shift 2 ;;
        --rapido)
            corridas=2 segundos=1 articulos=10,100 documentos=1,10 corridas_crecimiento=1
            pasos_historia=0,1000 corridas_historia=1
            shift
            ;;
        *)
            echo "usage: $0 [-n RUNS] [--segundos S] [--solo-sqlite] [--sin-web]" \
                "[--sin-crecimiento] [--sin-historia] [--historia-base DIR] [--rapido]" \
                "[--bin DIR]" >&2
            exit 2
            ;;
    esac
done
[[ "$corridas" =~ ^[1-9][0-9]*$ && "$segundos" =~ ^[1-9][0-9]*$ ]] || {
    echo "bench: RUNS and S are whole numbers from 1" >&2
    exit 2
}

if [ -z "$bin" ]; then
    "$raiz/scripts/install-deps.sh" bench
    bin="$raiz/build-bench/bin"
    cmake -S "$raiz" -B "$raiz/build-bench" -DCMAKE_BUILD_TYPE=Release -DDEPOSITO_BENCH=ON \
        -DDEPOSITO_TESTS=OFF >/dev/null
    cmake --build "$raiz/build-bench" -j"$(nproc)" --target reservas ingresos piso trivial \
        >/dev/null
fi
if [ "$con_web" = 1 ] && ! command -v wrk >/dev/null; then
    echo "bench: wrk is not installed: the web part is left out" >&2
    con_web=0
fi

trabajo="$(mktemp -d /tmp/deposito-bench.XXXXXX)"
chmod 0755 "$trabajo"  # the PostgreSQL server's user must reach its folder
servidores_web=()
terminar() {
    detener_web
    if [ -f "$trabajo/pg/port" ]; then
        "$raiz/scripts/pg-test-server.sh" stop "$trabajo/pg" >/dev/null 2>&1 || true
    fi
    if [ -f "$trabajo/maria/port" ]; then
        "$raiz/scripts/mariadb-test-server.sh" stop "$trabajo/maria" >/dev/null 2>&1 || true
    fi
    rm -rf "$trabajo"
}
trap terminar EXIT

# A free TCP port on 127.0.0.1.
puerto_libre() {
    /usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# Prepares the demo folder $1 serving database $2 on port $3, with the floor
# and the trivial program beside the programs; lighttpd serves the floor at
# /piso too. With a fourth argument --fastcgi, the programs and the floor are
# FastCGI responders (as many processes of each as the demo's programs).
preparar_demo() {
    local carpeta=$1 base=$2 puerto=$3 modo=${4:-}
    "$raiz/scripts/demo-config.sh" $modo "$carpeta" "$puerto" "$base" "$bin"
    install -m 0755 "$bin/piso" "$bin/trivial" "$carpeta/cgi-bin/"
    if [ "$modo" = --fastcgi ]; then
        cat >> "$carpeta/lighttpd.conf" <<CONF
fastcgi.server += (
    "/piso" => ((
        "socket" => "$carpeta/tmp/piso.sock",
        "bin-path" => "$carpeta/cgi-bin/piso",
        "bin-environment" => (
            "ODBCINI" => "$carpeta/odbc/odbc-user.ini",
            "ODBCSYSINI" => "$carpeta/odbc",
            "LANG" => "C.UTF-8"
        ),
        "bin-copy-environment" => ( "PATH" ),
        "max-procs" => ${DEPOSITO_DEMO_PROCESOS:-2},
        "check-local" => "disable"
    ))
)
CONF
        return
    fi
    cat >> "$carpeta/lighttpd.conf" <<CONF
alias.url += ( "/piso" => "$carpeta/cgi-bin/piso" )
\$HTTP["url"] =~ "^/piso(/|\$)" {
    cgi.assign = ( "" => "" )
}
CONF
}

# Serves the demo folder $1 on port $2 with lighttpd until `detener_web`.
servir() {
    lighttpd -D -f "$1/lighttpd.conf" &
    servidores_web+=("$!")
    local _
    for _ in $(seq 1 100); do
        curl -s -o /dev/null "http://127.0.0.1:$2/" && return 0
        sleep 0.1
    done
    echo "bench: lighttpd did not start on port $2" >&2
    return 1
}

# Stops every lighttpd `servir` started (each stops its FastCGI responders).
detener_web() {
    local pid
    for pid in "${servidores_web[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    servidores_web=()
}

fallas_web=0  # 1 when a wrk run had requests that failed
filas="$trabajo/filas.md"
: > "$filas"
motores=()

crecimiento="$trabajo/crecimiento.sql"
/usr/bin/python3 "$raiz/bench/generar_crecimiento.py" --articulos "$articulos" \
    --documentos "$documentos" > "$crecimiento"

# Each database twice: the demo for the actions and the web part, and the demo
# with the growth documents, which would make the demo's tables larger.
"$raiz/scripts/load-demo-sqlite.sh" "$trabajo/deposito.db" >/dev/null
"$raiz/scripts/load-demo-sqlite.sh" "$trabajo/crecimiento.db" >/dev/null
sqlite3 -bail "$trabajo/crecimiento.db" < "$crecimiento"
puerto=$(puerto_libre)
puerto_f=$(puerto_libre)
preparar_demo "$trabajo/sqlite" "$trabajo/deposito.db" "$puerto"
preparar_demo "$trabajo/sqlite-fastcgi" "$trabajo/deposito.db" "$puerto_f" --fastcgi
preparar_demo "$trabajo/sqlite-crecimiento" "$trabajo/crecimiento.db" "$(puerto_libre)"
motores+=("SQLite|$trabajo/sqlite|$puerto|$trabajo/sqlite-crecimiento|$puerto_f")
# The history part's sides, which it makes longer: this build with its database, and the
# other checkout with its own. Each side is timed as CGI and, through lighttpd, as FastCGI.
# lado_historia NAME ROOT BIN FOLDER DATABASE appends the side to $lados and its FastCGI
# folder and port to $servidos.
historias=()
indice_suma="CREATE INDEX zqm00014_suma_ix ON ZQM00014 (articulo, ubicacion, tipo, cantidad);"
lado_historia() {
    local puerto_h
    puerto_h=$(puerto_libre)
    "$2/scripts/demo-config.sh" "$4" "$(puerto_libre)" "$5" "$3" >/dev/null
    "$2/scripts/demo-config.sh" --fastcgi "$4-fastcgi" "$puerto_h" "$5" "$3" >/dev/null
    lados+=" --lado $1=$4=$5=http://127.0.0.1:$puerto_h"
    servidos+=" $4-fastcgi:$puerto_h"
}
if [ "$con_historia" = 1 ]; then
    lados="" servidos=""
    "$raiz/scripts/load-demo-sqlite.sh" "$trabajo/historia.db" >/dev/null
    lado_historia this "$raiz" "$bin" "$trabajo/sqlite-historia" "$trabajo/historia.db"
    if [ -n "$historia_base" ]; then
        "$historia_base/scripts/load-demo-sqlite.sh" "$trabajo/historia-base.db" >/dev/null
        lado_historia base "$historia_base" "$historia_base/build/bin" \
            "$trabajo/sqlite-historia-base" "$trabajo/historia-base.db"
        "$historia_base/scripts/load-demo-sqlite.sh" "$trabajo/historia-indice.db" >/dev/null
        sqlite3 "$trabajo/historia-indice.db" "$indice_suma"
        lado_historia base+index "$historia_base" "$historia_base/build/bin" \
            "$trabajo/sqlite-historia-indice" "$trabajo/historia-indice.db"
    fi
    historias+=("SQLite|$lados|$servidos")
fi

if [ "$con_postgresql" = 1 ]; then
    if pg_puerto=$("$raiz/scripts/pg-test-server.sh" start "$trabajo/pg" 2>"$trabajo/pg.txt"); then
        for base in deposito_bench crecimiento_bench; do
            PGCONNECT_TIMEOUT=10 "$raiz/scripts/load-demo-postgresql.sh" -h 127.0.0.1 \
                -p "$pg_puerto" -U postgres "$base" >/dev/null
        done
        psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$pg_puerto" -U postgres \
            -d crecimiento_bench -f "$crecimiento" >/dev/null
        puerto=$(puerto_libre)
        puerto_f=$(puerto_libre)
        url_pg="postgresql://postgres@127.0.0.1:$pg_puerto"
        preparar_demo "$trabajo/postgresql" "$url_pg/deposito_bench" "$puerto"
        preparar_demo "$trabajo/postgresql-fastcgi" "$url_pg/deposito_bench" "$puerto_f" \
            --fastcgi
        preparar_demo "$trabajo/postgresql-crecimiento" "$url_pg/crecimiento_bench" \
            "$(puerto_libre)"
        motores+=("PostgreSQL|$trabajo/postgresql|$puerto|$trabajo/postgresql-crecimiento|$puerto_f")
        if [ "$con_historia" = 1 ]; then
            lados="" servidos=""
            PGCONNECT_TIMEOUT=10 "$raiz/scripts/load-demo-postgresql.sh" -h 127.0.0.1 \
                -p "$pg_puerto" -U postgres historia_bench >/dev/null
            lado_historia this "$raiz" "$bin" "$trabajo/postgresql-historia" \
                "$url_pg/historia_bench"
            if [ -n "$historia_base" ]; then
                PGCONNECT_TIMEOUT=10 "$historia_base/scripts/load-demo-postgresql.sh" \
                    -h 127.0.0.1 -p "$pg_puerto" -U postgres historia_base_bench >/dev/null
                lado_historia base "$historia_base" "$historia_base/build/bin" \
                    "$trabajo/postgresql-historia-base" "$url_pg/historia_base_bench"
                PGCONNECT_TIMEOUT=10 "$historia_base/scripts/load-demo-postgresql.sh" \
                    -h 127.0.0.1 -p "$pg_puerto" -U postgres historia_indice_bench >/dev/null
                psql -X -q -h 127.0.0.1 -p "$pg_puerto" -U postgres -d historia_indice_bench \
                    -c "$indice_suma"
                lado_historia base+index "$historia_base" "$historia_base/build/bin" \
                    "$trabajo/postgresql-historia-indice" "$url_pg/historia_indice_bench"
            fi
            historias+=("PostgreSQL|$lados|$servidos")
        fi
    else
        echo "bench: no PostgreSQL server could be started ($(tail -1 "$trabajo/pg.txt"));" \
            "SQLite only" >&2
    fi
fi

# The history part on MariaDB too, when a throwaway server can be started (not with
# --solo-sqlite).
if [ "$con_historia" = 1 ] && [ "$con_postgresql" = 1 ]; then
    if maria_puerto=$("$raiz/scripts/mariadb-test-server.sh" start "$trabajo/maria" \
        2>"$trabajo/maria.txt"); then
        lados="" servidos=""
        url_maria="mariadb://root@127.0.0.1:$maria_puerto"
        MARIADB_HOST=127.0.0.1 MARIADB_PORT=$maria_puerto \
            "$raiz/scripts/load-demo-mariadb.sh" historia_bench >/dev/null
        lado_historia this "$raiz" "$bin" "$trabajo/mariadb-historia" \
            "$url_maria/historia_bench"
        if [ -n "$historia_base" ]; then
            MARIADB_HOST=127.0.0.1 MARIADB_PORT=$maria_puerto \
                "$historia_base/scripts/load-demo-mariadb.sh" historia_base_bench >/dev/null
            lado_historia base "$historia_base" "$historia_base/build/bin" \
                "$trabajo/mariadb-historia-base" "$url_maria/historia_base_bench"
            MARIADB_HOST=127.0.0.1 MARIADB_PORT=$maria_puerto \
                "$historia_base/scripts/load-demo-mariadb.sh" historia_indice_bench >/dev/null
            mariadb --no-defaults -h 127.0.0.1 -P "$maria_puerto" -u root \
                historia_indice_bench -e "$indice_suma"
            lado_historia base+index "$historia_base" "$historia_base/build/bin" \
                "$trabajo/mariadb-historia-indice" "$url_maria/historia_indice_bench"
        fi
        historias+=("MariaDB|$lados|$servidos")
    else
        echo "bench: no MariaDB server could be started ($(tail -1 "$trabajo/maria.txt"));" \
            "the history part leaves it out" >&2
    fi
fi

for entrada in "${motores[@]}"; do
    IFS='|' read -r motor carpeta puerto carpeta_crecimiento puerto_f <<< "$entrada"
    echo "bench: actions on $motor, $corridas runs each..." >&2
    /usr/bin/python3 "$raiz/bench/medir_acciones.py" --demo "$carpeta" --motor "$motor" \
        --corridas "$corridas" >> "$filas"
    if [ "$con_web" = 1 ]; then
        echo "bench: wrk through lighttpd on $motor, CGI and FastCGI..." >&2
        servir "$carpeta" "$puerto"
        servir "$carpeta-fastcgi" "$puerto_f"
        /usr/bin/python3 "$raiz/bench/medir_web.py" --url "http://127.0.0.1:$puerto" \
            --url-fastcgi "http://127.0.0.1:$puerto_f" --motor "$motor" \
            --segundos "$segundos" >> "$filas" || fallas_web=1
        detener_web
    fi
    if [ "$con_crecimiento" = 1 ]; then
        echo "bench: growth and memory on $motor..." >&2
        /usr/bin/python3 "$raiz/bench/medir_crecimiento.py" --demo "$carpeta_crecimiento" \
            --motor "$motor" --corridas "$corridas_crecimiento" --articulos "$articulos" \
            --documentos "$documentos" >> "$filas"
    fi
done

for entrada in "${historias[@]}"; do
    IFS='|' read -r motor lados servidos <<< "$entrada"
    for servido in $servidos; do
        servir "${servido%:*}" "${servido##*:}"
    done
    # shellcheck disable=SC2086  # one word per option
    /usr/bin/python3 "$raiz/bench/medir_historia.py" $lados --motor "$motor" \
        --corridas "$corridas_historia" --pasos "$pasos_historia" >> "$filas"
    detener_web
done

echo "| part | database | what | measured | reference | ratio | target | met |"
echo "|---|---|---|---:|---:|---:|---|---|"
cat "$filas"
if [ "$fallas_web" = 1 ]; then
    echo "bench: requests through lighttpd failed: the web rows are not a measure" >&2
    exit 1
fi
