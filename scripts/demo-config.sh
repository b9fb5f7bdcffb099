#!/usr/bin/env bash
# Prepares a folder from which lighttpd serves both programs as CGI:
#   <folder>/cgi-bin/   copies of the built programs (deposito among them) and their site.cfg
#   <folder>/odbc/      the ODBC driver and data source settings
#   <folder>/tmp/       request log and diagnostic copies (DIRTEMP)
#   <folder>/www/       the scanner try-out page, served at /, with the demo's samples
#   <folder>/lighttpd.conf
# Usage: scripts/demo-config.sh [--fastcgi] [--usuario <user>] <folder> <port> <database>
#                               [bin folder]
# --fastcgi (or DEPOSITO_DEMO_FASTCGI=1 in the environment): lighttpd serves the
# programs under the same URLs as FastCGI responders instead (mod_fastcgi
# starts DEPOSITO_DEMO_PROCESOS processes of each, 2 when unset, each answering
# one request at a time and keeping its connections; their sockets go in <folder>/tmp/).
# --usuario <user> (run as root): lighttpd, started as root, serves as that user and its
# group, and so do the programs; site.cfg becomes that user's and readable by it alone
# (0640, its group), <folder>/tmp, lighttpd's logs and a SQLite database (with its folder,
# where SQLite writes its journal) writable by it. Fails when that user cannot reach what it
# needs. A SQLite database is made 0640 either way (its companion files take its mode).
# <database> is a SQLite database file, a PostgreSQL database on a server
# written postgresql://[user@]host:port/name (user postgres when not given), or
# a MariaDB database (a single server or a Galera node) written
# mariadb://[user@]host:port/name (user root when not given).
# The data sources DEPOSITO (warehouse) and CONFIG (configuration) both open
# that database: SQLite through the "SQLite3" driver (WAL, busy Timeout of
# $DEPOSITO_SQLITE_TIMEOUT milliseconds, 10000 when unset), PostgreSQL through
# the "PostgreSQL Unicode" driver and MariaDB through the "MariaDB Unicode"
# driver (utf8mb4), logging in as that user with the data source's own
# credentials (site.cfg then names no database user).
# Nothing is written outside <folder>.
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

fastcgi="${DEPOSITO_DEMO_FASTCGI:-}"
usuario=""
while [ $# -gt 0 ]; do
    case $1 in
        --fastcgi) fastcgi=1; shift ;;
        --usuario) [ $# -ge 2 ] || { echo "demo-config: --usuario needs a user" >&2; exit 2; }
            usuario=$2; shift 2 ;;
        *) break ;;
    esac
done
if [ -n "$usuario" ]; then
    grupo="$(id -gn "$usuario")" || { echo "demo-config: no user $usuario" >&2; exit 2; }
    [ "$(id -u)" -eq 0 ] || { echo "demo-config: --usuario needs root" >&2; exit 2; }
fi
procesos="${DEPOSITO_DEMO_PROCESOS:-2}"
[[ "$procesos" =~ ^[1-9][0-9]*$ ]] || {
    echo "demo-config: DEPOSITO_DEMO_PROCESOS is not a number of processes" >&2
    exit 2
}
carpeta="$(mkdir -p "$1" && cd "$1" && pwd)"
puerto="$2"
raiz="$(cd "$(dirname "$0")/.." && pwd)"
if [[ "$3" =~ ^(postgresql|mariadb)://(([^@/:]+)@)?([^@/:]+):([0-9]+)/([A-Za-z_][A-Za-z0-9_]*)$ ]]; then
    motor="${BASH_REMATCH[1]}"
    usuario_predeterminado=postgres
    [ "$motor" = postgresql ] || usuario_predeterminado=root
    srv_usuario="${BASH_REMATCH[3]:-$usuario_predeterminado}"
    srv_servidor="${BASH_REMATCH[4]}"
    srv_puerto="${BASH_REMATCH[5]}"
    srv_base="${BASH_REMATCH[6]}"
elif [[ "$3" == *://* ]]; then
    echo "demo-config: not a database: $3 (a SQLite file," \
        "postgresql://[user@]host:port/name or mariadb://[user@]host:port/name)" >&2
    exit 2
else
    motor=sqlite
    base="$(readlink -f "$3")"
fi
espera_sqlite="${DEPOSITO_SQLITE_TIMEOUT:-10000}"
[[ "$espera_sqlite" =~ ^[0-9]+$ ]] || {
    echo "demo-config: DEPOSITO_SQLITE_TIMEOUT is not a number of milliseconds" >&2
    exit 2
}
bin="${4:-$raiz/build/bin}"
driver_dir=/usr/lib/x86_64-linux-gnu/odbc
[ -d "$driver_dir" ] || driver_dir="$(dirname "$(dpkg -L libsqliteodbc | grep 'libsqlite3odbc.so$' | head -1)")"

mkdir -p "$carpeta/cgi-bin" "$carpeta/odbc" "$carpeta/tmp" "$carpeta/www"
# Copies, not links: each program reads the site.cfg beside its real file.
install -m 0755 "$bin/reservas" "$bin/ingresos" "$carpeta/cgi-bin/"
# The operators' command beside them, reading the same site.cfg (when it was built).
[ ! -x "$bin/deposito" ] || install -m 0755 "$bin/deposito" "$carpeta/cgi-bin/"
install -m 0644 "$raiz"/web/*.html "$raiz"/web/*.js "$raiz"/web/*.css "$raiz"/web/*.webmanifest \
    "$carpeta/www/"
install -d "$carpeta/www/iconos"
install -m 0644 "$raiz"/web/iconos/*.png "$carpeta/www/iconos/"
# The demo's copy of the page names the demo's samples (documents, articles, barcodes) in a meta
# element, which makes it show them; a site's copy of web/ has neither.
install -m 0644 "$raiz/db/demo/muestras-demo.json" "$carpeta/www/muestras-demo.json"
sed -i 's|^<meta charset="utf-8">$|&\n<meta name="deposito-demo" content="muestras-demo.json">|' \
    "$carpeta/www/index.html"

cat > "$carpeta/cgi-bin/site.cfg" <<CFG
DBALIASDEPOSITO=DEPOSITO
DBALIAS=CONFIG
DBACCESOADATOS=ODBC
DIRWS=$carpeta/www/
CARGARPACKING=S
DIRTEMP=$carpeta/tmp
CFG
if [ "$motor" = sqlite ]; then
    printf 'DBUSUARIO=sysdba\nDBPASSWORD=rivelsand\n' >> "$carpeta/cgi-bin/site.cfg"
fi
chmod 0640 "$carpeta/cgi-bin/site.cfg"
# The database is no one else's to read either (the server's user's group, below, with --usuario).
if [ "$motor" = sqlite ]; then
    for f in "$base" "$base-wal" "$base-shm" "$base-escritores"; do
        [ ! -e "$f" ] || chmod 0640 "$f"
    done
fi

# DontDLClose: a driver stays loaded until the process ends (each process serves one request),
# so that a sanitized build's LeakSanitizer can name the driver behind what it never frees.
cat > "$carpeta/odbc/odbcinst.ini" <<INI
[SQLite3]
Description=SQLite3 ODBC Driver
Driver=$driver_dir/libsqlite3odbc.so
Setup=$driver_dir/libsqlite3odbc.so
DontDLClose=1

[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode)
Driver=$driver_dir/psqlodbcw.so
DontDLClose=1

[MariaDB Unicode]
Description=MariaDB Connector/ODBC
Driver=$driver_dir/libmaodbc.so
DontDLClose=1
INI

# One data source section for the chosen database.
fuente() {
    echo "[$1]"
    echo "Description=$2"
    case $motor in
    sqlite)
        printf 'Driver=SQLite3\nDatabase=%s\nJournalMode=WAL\nTimeout=%s\n' "$base" "$espera_sqlite"
        ;;
    postgresql)
        printf 'Driver=PostgreSQL Unicode\nServername=%s\nPort=%s\nDatabase=%s\nUsername=%s\n' \
            "$srv_servidor" "$srv_puerto" "$srv_base" "$srv_usuario"
        echo "ConnSettings=SET client_encoding TO 'UTF8'"
        ;;
    mariadb)
        printf 'Driver=MariaDB Unicode\nServer=%s\nPort=%s\nDatabase=%s\nUser=%s\nCharset=utf8mb4\n' \
            "$srv_servidor" "$srv_puerto" "$srv_base" "$srv_usuario"
        ;;
    esac
}
{
    fuente DEPOSITO "Demo warehouse"
    echo
    fuente CONFIG "Demo configuration"
} > "$carpeta/odbc/odbc.ini"
# No user data sources in the demo; the empty file keeps unixODBC from
# looking in a home folder that CGI processes do not have.
: > "$carpeta/odbc/odbc-user.ini"

modulos='"mod_alias", "mod_setenv", "mod_cgi", "mod_accesslog"'
[ -z "$fastcgi" ] || modulos='"mod_alias", "mod_setenv", "mod_fastcgi", "mod_accesslog"'
cat > "$carpeta/lighttpd.conf" <<CONF
server.modules = ( $modulos )
server.bind = "127.0.0.1"
server.port = $puerto
server.document-root = "$carpeta/www"
index-file.names = ( "index.html" )
mimetype.assign = (
    ".html" => "text/html; charset=utf-8",
    ".js" => "text/javascript; charset=utf-8",
    ".css" => "text/css; charset=utf-8",
    ".png" => "image/png",
    ".json" => "application/json; charset=utf-8",
    ".webmanifest" => "application/manifest+json; charset=utf-8"
)
server.errorlog = "$carpeta/lighttpd-error.log"
# The programs' standard error (their error lines as CGI): lighttpd does not write it to the
# error log, and without this it goes to lighttpd's own standard error.
server.breakagelog = "$carpeta/lighttpd-breakage.log"
accesslog.filename = "$carpeta/lighttpd-access.log"
# In KiB: bodies over the programs' 1 MiB limit reach them and get their own 413 answer, which
# they send after reading the body; bigger ones lighttpd refuses itself.
server.max-request-size = 2048
CONF
if [ -n "$usuario" ]; then
    printf 'server.username = "%s"\nserver.groupname = "%s"\n' "$usuario" "$grupo" \
        >> "$carpeta/lighttpd.conf"
fi

# What the server's user needs: site.cfg to read (and no one else), DIRTEMP and the SQLite
# database with its folder to write; then a check, as that user, that it gets them.
if [ -n "$usuario" ]; then
    chown "$usuario:$grupo" "$carpeta/cgi-bin/site.cfg"
    chown -R "$usuario:$grupo" "$carpeta/tmp"
    # lighttpd opens its logs after it has become that user.
    touch "$carpeta/lighttpd-error.log" "$carpeta/lighttpd-access.log" \
        "$carpeta/lighttpd-breakage.log"
    chown "$usuario:$grupo" "$carpeta/lighttpd-error.log" "$carpeta/lighttpd-access.log" \
        "$carpeta/lighttpd-breakage.log"
    if [ "$motor" = sqlite ]; then
        for f in "$base" "$base-wal" "$base-shm" "$base-escritores"; do
            [ ! -e "$f" ] || chown "$usuario:$grupo" "$f"
        done
        chgrp "$grupo" "$(dirname "$base")"
        chmod g+rwx "$(dirname "$base")"
    fi
    # SC2016: the paths are expanded by the inner shell, from its arguments.
    # shellcheck disable=SC2016
    if ! runuser -u "$usuario" -- sh -c 'test -r "$1" && test -w "$2" && test -x "$3" &&
            { [ -z "$4" ] || { test -w "$4" && test -w "$(dirname "$4")"; }; }' sh \
            "$carpeta/cgi-bin/site.cfg" "$carpeta/tmp" "$carpeta/cgi-bin/reservas" \
            "$([ "$motor" != sqlite ] || echo "$base")"; then
        echo "demo-config: user $usuario cannot read $carpeta/cgi-bin/site.cfg, write" \
            "$carpeta/tmp or the database, or run the programs: every folder above" \
            "$carpeta needs to let it through (o+x)" >&2
        exit 1
    fi
fi

# The programs' environment (lighttpd gives them nothing else), indented by $1.
entorno_odbc() {
    printf '%s"ODBCINI" => "%s",\n' "$1" "$carpeta/odbc/odbc-user.ini"
    printf '%s"ODBCSYSINI" => "%s",\n' "$1" "$carpeta/odbc"
    printf '%s"LANG" => "C.UTF-8"\n' "$1"
}
if [ -z "$fastcgi" ]; then
    cat >> "$carpeta/lighttpd.conf" <<CONF
setenv.add-environment = (
$(entorno_odbc "    ")
)
alias.url = (
    "/reservas" => "$carpeta/cgi-bin/reservas",
    "/ingresos" => "$carpeta/cgi-bin/ingresos"
)
\$HTTP["url"] =~ "^/(reservas|ingresos)(/|\$)" {
    cgi.assign = ( "" => "" )
}
CONF
    exit 0
fi

# One responder entry: URL prefix $1 served by program $2 of cgi-bin/. The prefix
# becomes SCRIPT_NAME and the rest of the path PATH_INFO, as under CGI.
responder() {
    cat <<CONF
    "$1" => ((
        "socket" => "$carpeta/tmp/$2.sock",
        "bin-path" => "$carpeta/cgi-bin/$2",
        "bin-environment" => (
$(entorno_odbc "            ")
        ),
        "bin-copy-environment" => ( "PATH" ),
        "max-procs" => $procesos,
        "check-local" => "disable"
    ))
CONF
}
{
    echo "fastcgi.server = ("
    responder /reservas reservas
    echo "    ,"
    responder /ingresos ingresos
    echo ")"
} >> "$carpeta/lighttpd.conf"
