#!/usr/bin/env bash
# Builds both programs, loads the demo warehouse into a fresh database and serves the programs
# as CGI through lighttpd on 127.0.0.1 until Ctrl-C.
# Usage: scripts/run-demo.sh [--db sqlite|postgresql|mariadb|galera] [--fastcgi] [port]
#   port       8080 unless given, or $PORT
#   --fastcgi  the same URLs served by the programs as FastCGI responders: lighttpd's mod_fastcgi
#              starts two processes of each, which keep their connections between requests
#   --db   sqlite (the default): the SQLite file run/deposito.db;
#          postgresql, mariadb: a throwaway server of the demo's own in run/postgresql or
#          run/mariadb (scripts/pg-test-server.sh, scripts/mariadb-test-server.sh), on
#          127.0.0.1 and a free port, with the demo in its database deposito;
#          galera: a throwaway three-node Galera cluster in run/galera
#          (scripts/galera-test-cluster.sh), the demo loaded on node 1, which serves the
#          programs (the other nodes hold the same rows).
# Started as root, lighttpd serves, and the programs run, as the unprivileged user www-data
# (made when missing), as on a site: site.cfg readable by it alone, the database and the
# request log's folder writable by it.
# Ctrl-C stops lighttpd and any server started here, and removes that server's folder.
# Everything it writes goes under run/ in the project folder.
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

raiz="$(cd "$(dirname "$0")/.." && pwd)"
run="$raiz/run"
motor=sqlite
modo=""
puerto="${PORT:-8080}"
uso() {
    echo "usage: $0 [--db sqlite|postgresql|mariadb|galera] [--fastcgi] [port]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case $1 in
        --db) [ $# -ge 2 ] || uso; motor=$2; shift 2 ;;
        --db=*) motor=${1#--db=}; shift ;;
        --fastcgi) modo=--fastcgi; shift ;;
        -*) uso ;;
        *) puerto=$1; shift ;;
    esac
done
case $motor in sqlite | postgresql | mariadb | galera) ;; *) uso ;; esac
[[ "$puerto" =~ ^[0-9]+$ ]] || uso

# A port already served (a demo still running, most likely) is refused before anything is
# built or touched: lighttpd would fail to bind only after run/ had been reloaded under that
# demo. Something that accepts a connection on 127.0.0.1 holds the port.
if (exec 3<>"/dev/tcp/127.0.0.1/$puerto") 2>/dev/null; then
    echo "run-demo: port $puerto on 127.0.0.1 is in use (a demo already running?);" \
        "stop it or give another port; nothing was changed" >&2
    exit 1
fi

perfil=$motor
[ "$motor" != sqlite ] || perfil=run
"$raiz/scripts/install-deps.sh" "$perfil"
"$raiz/scripts/build.sh" -DDEPOSITO_TESTS=OFF
mkdir -p "$run"

# The database server of this run, its control script and its folder (none for SQLite).
declare -A guion=([postgresql]=pg-test-server.sh [mariadb]=mariadb-test-server.sh
    [galera]=galera-test-cluster.sh)
servidor=""
web=""
detener() {
    if [ -n "$web" ]; then
        kill "$web" 2>/dev/null || true
        wait "$web" 2>/dev/null || true
    fi
    [ -n "$servidor" ] && [ -d "$servidor" ] || return 0
    echo "stopping the $motor server in $servidor"
    "$raiz/scripts/${guion[$motor]}" stop "$servidor" >/dev/null 2>&1 || true
}
trap detener EXIT
trap 'exit 130' INT TERM

if [ "$motor" = sqlite ]; then
    rm -f "$run/deposito.db" "$run/deposito.db-wal" "$run/deposito.db-shm" "$run/deposito.db-escritores"
    "$raiz/scripts/load-demo-sqlite.sh" "$run/deposito.db"
    base="$run/deposito.db"
    datos="$run/deposito.db"
else
    servidor="$run/$motor"
    # What an earlier run left behind (one ended without its Ctrl-C) goes first.
    if [ -d "$servidor" ]; then
        "$raiz/scripts/${guion[$motor]}" stop "$servidor" >/dev/null 2>&1 || rm -rf "$servidor"
    fi
    # In a session of its own, so that Ctrl-C reaches lighttpd and this script, not the
    # database servers, which are then stopped in order.
    setsid -w "$raiz/scripts/${guion[$motor]}" start "$servidor" >/dev/null
    case $motor in
        postgresql)
            p="$(cat "$servidor/port")"
            PGHOST=127.0.0.1 PGPORT="$p" PGUSER=postgres \
                "$raiz/scripts/load-demo-postgresql.sh" deposito
            base="postgresql://postgres@127.0.0.1:$p/deposito"
            ;;
        mariadb | galera)
            p="$(cat "$servidor/port"* | head -1)"
            "$raiz/scripts/load-demo-mariadb.sh" -h 127.0.0.1 -p "$p" -U root deposito
            base="mariadb://root@127.0.0.1:$p/deposito"
            ;;
    esac
    datos="$base"
    if [ "$motor" = galera ]; then
        datos="$base (node 1; nodes 2 and 3 on ports $(cat "$servidor/port2") and"
        datos+=" $(cat "$servidor/port3"))"
    fi
fi
opciones=()
[ -z "$modo" ] || opciones+=("$modo")
usuario="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
    usuario=www-data
    id "$usuario" >/dev/null 2>&1 ||
        useradd --system --user-group --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin "$usuario"
    opciones+=(--usuario "$usuario")
fi
"$raiz/scripts/demo-config.sh" "${opciones[@]}" "$run" "$puerto" "$base"

url="http://127.0.0.1:$puerto"
como="as CGI programs"
[ -z "$modo" ] || como="as FastCGI responders (2 processes each)"
cat <<TXT

Serving reservas and ingresos $como on $url (Ctrl-C stops).
Scanner try-out page: $url/
Data: $datos
Served as user: $usuario
Settings: $run/cgi-bin/site.cfg   Log: $run/tmp/log.txt

Try:
  curl -b dispositivo=PDA1 '$url/ingresos/cargoDocumentos'
  curl -b dispositivo=PDA1 '$url/reservas/reservaCargoDocumentos'
  curl -b dispositivo=PDA2 '$url/reservas/salidasCargoDocumentos'
  curl -b dispositivo=PDA1 -d 'codigo=40002' '$url/reservas/cargo'
  curl -b dispositivo=PDA1 -d 'codigo=7101' '$url/ingresos/doy_cajas'
  curl '$url/ingresos/default'

TXT
if [ "$motor" = sqlite ]; then
    exec lighttpd -D -f "$run/lighttpd.conf"
fi
# In the background, so that this script hears Ctrl-C and stops lighttpd, then the server.
lighttpd -D -f "$run/lighttpd.conf" &
web=$!
wait "$web"
