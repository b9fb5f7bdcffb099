#!/usr/bin/env bash
# Prepares a folder from which lighttpd serves both programs as CGI:
#   <folder>/cgi-bin/   copies of the built programs and their site.cfg
#   <folder>/odbc/      the ODBC driver and data source settings
#   <folder>/tmp/       request log and diagnostic copies (DIRTEMP)
#   <folder>/www/       the scanner try-out page, served at /
#   <folder>/lighttpd.conf
# Usage: scripts/demo-config.sh <folder> <port> <sqlite database file> [bin folder]
# The data sources DEPOSITO (warehouse) and CONFIG (configuration) both open
# the SQLite file. Nothing is written outside <folder>.
set -euo pipefail

carpeta="$(mkdir -p "$1" && cd "$1" && pwd)"
puerto="$2"
base="$(readlink -f "$3")"
raiz="$(cd "$(dirname "$0")/.." && pwd)"
bin="${4:-$raiz/build/bin}"
driver_dir=/usr/lib/x86_64-linux-gnu/odbc
[ -d "$driver_dir" ] || driver_dir="$(dirname "$(dpkg -L libsqliteodbc | grep 'libsqlite3odbc.so$' | head -1)")"

mkdir -p "$carpeta/cgi-bin" "$carpeta/odbc" "$carpeta/tmp" "$carpeta/www"
# Copies, not links: each program reads the site.cfg beside its real file.
install -m 0755 "$bin/reservas" "$bin/ingresos" "$carpeta/cgi-bin/"
install -m 0644 "$raiz"/web/*.html "$raiz"/web/*.js "$raiz"/web/*.css "$carpeta/www/"

cat > "$carpeta/cgi-bin/site.cfg" <<CFG
DBALIASDEPOSITO=DEPOSITO
DBALIAS=CONFIG
DBACCESOADATOS=ODBC
DIRWS=$carpeta/www/
CARGARPACKING=S
DIRTEMP=$carpeta/tmp
DBUSUARIO=sysdba
DBPASSWORD=rivelsand
CFG
chmod 0640 "$carpeta/cgi-bin/site.cfg"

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

cat > "$carpeta/odbc/odbc.ini" <<INI
[DEPOSITO]
Description=Demo warehouse
Driver=SQLite3
Database=$base
JournalMode=WAL
Timeout=10000

[CONFIG]
Description=Demo configuration
Driver=SQLite3
Database=$base
JournalMode=WAL
Timeout=10000
INI
# No user data sources in the demo; the empty file keeps unixODBC from
# looking in a home folder that CGI processes do not have.
: > "$carpeta/odbc/odbc-user.ini"

cat > "$carpeta/lighttpd.conf" <<CONF
server.modules = ( "mod_alias", "mod_setenv", "mod_cgi", "mod_accesslog" )
server.bind = "127.0.0.1"
server.port = $puerto
server.document-root = "$carpeta/www"
index-file.names = ( "index.html" )
mimetype.assign = (
    ".html" => "text/html; charset=utf-8",
    ".js" => "text/javascript; charset=utf-8",
    ".css" => "text/css; charset=utf-8",
    ".png" => "image/png"
)
server.errorlog = "$carpeta/lighttpd-error.log"
accesslog.filename = "$carpeta/lighttpd-access.log"
server.max-request-size = 1024
setenv.add-environment = (
    "ODBCINI" => "$carpeta/odbc/odbc-user.ini",
    "ODBCSYSINI" => "$carpeta/odbc",
    "LANG" => "C.UTF-8"
)
alias.url = (
    "/reservas" => "$carpeta/cgi-bin/reservas",
    "/ingresos" => "$carpeta/cgi-bin/ingresos"
)
\$HTTP["url"] =~ "^/(reservas|ingresos)(/|\$)" {
    cgi.assign = ( "" => "" )
}
CONF
