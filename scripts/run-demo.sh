#!/usr/bin/env bash
# Builds both programs, loads the demo warehouse into a fresh SQLite database
# and serves the programs as CGI through lighttpd on 127.0.0.1 until Ctrl-C.
# Usage: scripts/run-demo.sh [port]      (port 8080 unless given, or $PORT)
# Everything it writes goes under run/ in the project folder.
set -euo pipefail

raiz="$(cd "$(dirname "$0")/.." && pwd)"
puerto="${1:-${PORT:-8080}}"
run="$raiz/run"

"$raiz/scripts/install-deps.sh" run
"$raiz/scripts/build.sh" -DDEPOSITO_TESTS=OFF

mkdir -p "$run"
rm -f "$run/deposito.db" "$run/deposito.db-wal" "$run/deposito.db-shm"
"$raiz/scripts/load-demo-sqlite.sh" "$run/deposito.db"
"$raiz/scripts/demo-config.sh" "$run" "$puerto" "$run/deposito.db"

url="http://127.0.0.1:$puerto"
cat <<TXT

Serving reservas and ingresos on $url (Ctrl-C stops).
Scanner try-out page: $url/
Data: $run/deposito.db   Settings: $run/cgi-bin/site.cfg   Log: $run/tmp/log.txt

Try:
  curl -b dispositivo=PDA1 '$url/ingresos/cargoDocumentos'
  curl -b dispositivo=PDA1 '$url/reservas/reservaCargoDocumentos'
  curl -b dispositivo=PDA2 '$url/reservas/salidasCargoDocumentos'
  curl -b dispositivo=PDA1 -d 'codigo=40002' '$url/reservas/cargo'
  curl -b dispositivo=PDA1 -d 'codigo=7101' '$url/ingresos/doy_cajas'
  curl '$url/ingresos/default'

TXT
exec lighttpd -D -f "$run/lighttpd.conf"
