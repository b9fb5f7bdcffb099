#!/usr/bin/env bash
# scripts/pruebas/cifras.sh over sample figure files: each case writes its files, runs the script and
# compares its exit status and the rows it prints.
set -euo pipefail

raiz="$(cd "$(dirname "$0")/../.." && pwd)"
carpeta="$(mktemp -d /tmp/deposito-cifras.XXXXXX)"
trap 'rm -rf "$carpeta"' EXIT
fallas=0

# caso NAME STATUS EXPECTED-ROWS -- FOLDER-ARGUMENTS...; the sample files are written first by
# archivo.
archivo() {
    mkdir -p "$carpeta/$1"
    printf "$3" >"$carpeta/$1/$2"
}
caso() {
    local nombre="$1" estadoEsperado="$2" filas="$3" salida estado=0 fila
    shift 4
    salida="$(cd "$carpeta" && "$raiz/scripts/pruebas/cifras.sh" "$@" 2>&1)" || estado=$?
    if [ "$estado" -ne "$estadoEsperado" ]; then
        echo "FAIL $nombre: exit status $estado, expected $estadoEsperado"
        echo "$salida"
        fallas=$((fallas + 1))
    fi
    while IFS= read -r fila; do
        [ -n "$fila" ] || continue
        if ! grep -qE "^$fila\$" <<<"$salida"; then
            echo "FAIL $nombre: no row matching \"$fila\" in:"
            echo "$salida"
            fallas=$((fallas + 1))
        fi
    done <<<"$filas"
    rm -rf "${carpeta:?}"/*
}

archivo a uno.txt 'peticiones 10\nviolaciones 0\n'
archivo a dos.txt 'peticiones 5\r\nfilas_revisadas 300\r\n\r\n'
archivo a tres.txt 'entradas_hostiles 007\nfallas_inyectadas 2'
caso "totals over the files, CRLF, no final line break, leading zeros" 0 \
    'requests sent +15
hostile inputs tried +7
faults injected +2
rows checked +300
violations +0
\(files\) +3' -- a

archivo a uno.txt 'peticiones 4\n'
archivo b uno.txt 'peticiones 9\nviolaciones 1\n'
caso "one column per folder; violations in any fail" 1 \
    ' +suite +sanitized
requests sent +4 +9
violations +0 +1
cifras: sanitized: 1 violations' -- a=suite b=sanitized

mkdir -p "$carpeta/vacia"
caso "an empty or missing folder counts zero" 0 \
    'requests sent +0 +0
\(files\) +0 +0' -- vacia nada

archivo a uno.txt 'peticiones 4\npeticion 1\n'
caso "an unknown key fails" 1 'cifras: .*uno.txt:2: .*peticion 1' -- a

archivo a uno.txt 'peticiones -4\n'
caso "a value that is not a whole number fails" 1 'cifras: .*uno.txt:1: .*' -- a

archivo a uno.txt 'peticiones 4 5\n'
caso "a line with more than a key and a value fails" 1 'cifras: .*uno.txt:1: .*' -- a

caso "no folder given" 2 'Usage: .*' --

[ "$fallas" -eq 0 ] || exit 1
echo "cifras.sh: every case passed"
