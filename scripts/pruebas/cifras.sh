#!/usr/bin/env bash
# Prints the figures the tests of a run wrote, as one table: each folder given is a column
# (a run), each row the total of one figure over the files of that folder. A test that counts
# things writes <folder>/<test name>.txt with lines "clave valor", keys among peticiones,
# entradas_hostiles, fallas_inyectadas, filas_revisadas and violaciones, values whole numbers.
# Fails when a folder's violations are not 0, and when a file holds a line it cannot read.
# Usage: scripts/pruebas/cifras.sh FOLDER[=column title] ...
#   scripts/pruebas/cifras.sh build/cifras=suite build-san/cifras=sanitized
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

if [ $# -eq 0 ]; then
    echo "Usage: scripts/pruebas/cifras.sh FOLDER[=column title] ..." >&2
    exit 2
fi

claves=(peticiones entradas_hostiles fallas_inyectadas filas_revisadas violaciones)
declare -A nombres=(
    [peticiones]="requests sent" [entradas_hostiles]="hostile inputs tried"
    [fallas_inyectadas]="faults injected" [filas_revisadas]="rows checked"
    [violaciones]="violations")

declare -A total=()
titulos=()
archivos=()
errores=0
for argumento in "$@"; do
    carpeta="${argumento%%=*}"
    titulo="$carpeta"
    [ "$argumento" = "$carpeta" ] || titulo="${argumento#*=}"
    columna=${#titulos[@]}
    titulos+=("$titulo")
    for clave in "${claves[@]}"; do
        total[$columna,$clave]=0
    done
    cuenta=0
    for archivo in "$carpeta"/*.txt; do
        [ -f "$archivo" ] || continue
        cuenta=$((cuenta + 1))
        numero=0
        while IFS= read -r linea || [ -n "$linea" ]; do
            numero=$((numero + 1))
            linea="${linea%$'\r'}"
            [ -n "${linea//[[:space:]]/}" ] || continue
            read -r clave valor resto <<<"$linea"
            if [ -z "${nombres[$clave]+x}" ] || ! [[ "$valor" =~ ^[0-9]+$ ]] ||
                [ -n "${resto:-}" ]; then
                echo "cifras: $archivo:$numero: not \"clave valor\" with a known key and a" \
                    "whole number: $linea" >&2
                errores=$((errores + 1))
                continue
            fi
            total[$columna,$clave]=$((total[$columna,$clave] + 10#$valor))
        done <"$archivo"
    done
    archivos+=("$cuenta")
done

echo
echo "Figures of this run ($(date +%F)):"
printf '%-22s' ""
for columna in "${!titulos[@]}"; do
    printf ' %14s' "${titulos[$columna]}"
done
echo
for clave in "${claves[@]}"; do
    printf '%-22s' "${nombres[$clave]}"
    for columna in "${!titulos[@]}"; do
        printf ' %14s' "${total[$columna,$clave]}"
    done
    echo
done
printf '%-22s' "(files)"
for columna in "${!titulos[@]}"; do
    printf ' %14s' "${archivos[$columna]}"
done
echo

estado=0
for columna in "${!titulos[@]}"; do
    if [ "${total[$columna,violaciones]}" -ne 0 ]; then
        echo "cifras: ${titulos[$columna]}: ${total[$columna,violaciones]} violations" >&2
        estado=1
    fi
done
if [ "$errores" -gt 0 ]; then
    echo "cifras: $errores unreadable lines" >&2
    estado=1
fi
exit "$estado"
