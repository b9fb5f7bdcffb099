#!/usr/bin/env bash
# scripts/run-demo.sh on a port of 127.0.0.1 that something listens on fails at once, naming the
# port, before it installs, builds or touches run/: a demo running there keeps its database. On
# a free port it goes on. The script runs as a copy in a tree of its own whose other scripts,
# and lighttpd, only note that they ran.
# Usage: run_demo_puerto_test.sh [python3]
set -euo pipefail

raiz="$(cd "$(dirname "$0")/../.." && pwd)"
python="${1:-python3}"
carpeta="$(mktemp -d /tmp/deposito-demo-puerto.XXXXXX)"
escucha=""
terminar() {
    [ -z "$escucha" ] || kill "$escucha" 2>/dev/null || true
    rm -rf "$carpeta"
}
trap terminar EXIT
fallas=0
falla() {
    echo "FAIL $*"
    fallas=$((fallas + 1))
}

mkdir -p "$carpeta/scripts" "$carpeta/bin" "$carpeta/run"
cp "$raiz/scripts/run-demo.sh" "$carpeta/scripts/"
for guion in scripts/install-deps.sh scripts/build.sh scripts/load-demo-sqlite.sh \
    scripts/demo-config.sh bin/lighttpd; do
    printf '#!/bin/sh\necho %s >>"%s/corridos"\n' "${guion#*/}" "$carpeta" >"$carpeta/$guion"
    chmod +x "$carpeta/$guion"
done
base="$carpeta/run/deposito.db"

# demo PORT: runs the copy on PORT; sets estado and salida.
demo() {
    estado=0
    rm -f "$carpeta/corridos"
    printf 'the database of the demo that runs' >"$base"
    salida="$(PATH="$carpeta/bin:$PATH" timeout 60 "$carpeta/scripts/run-demo.sh" "$1" 2>&1)" ||
        estado=$?
}

# A socket listening on 127.0.0.1, on a port the kernel picks, held until the test ends.
coproc ESCUCHA {
    "$python" -c 'import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print(s.getsockname()[1], flush=True)
sys.stdin.read()'
}
escucha=$ESCUCHA_PID
read -r ocupado <&"${ESCUCHA[0]}"

demo "$ocupado"
[ "$estado" -eq 1 ] || falla "port in use: exit status $estado, expected 1"
grep -q "port $ocupado on 127.0.0.1 is in use" <<<"$salida" ||
    falla "port in use: no message naming the port in: $salida"
[ ! -e "$carpeta/corridos" ] || falla "port in use: ran $(tr '\n' ' ' <"$carpeta/corridos")"
[ "$(cat "$base" 2>/dev/null)" = 'the database of the demo that runs' ] ||
    falla "port in use: run/deposito.db was changed or removed"

# A port nothing listens on: the one the kernel gives a socket that is then closed. Started as
# root the script would make the user www-data when missing; the case is left out then.
if [ "$(id -u)" -ne 0 ] || id www-data >/dev/null 2>&1; then
    libre="$("$python" -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])')"
    demo "$libre"
    [ "$estado" -eq 0 ] || falla "free port: exit status $estado, expected 0: $salida"
    esperados="install-deps.sh build.sh load-demo-sqlite.sh demo-config.sh lighttpd "
    corridos="$(tr '\n' ' ' <"$carpeta/corridos" 2>/dev/null || true)"
    [ "$corridos" = "$esperados" ] || falla "free port: ran \"$corridos\", expected \"$esperados\""
fi

[ "$fallas" -eq 0 ] || exit 1
echo "run-demo.sh port checks passed"
