#!/usr/bin/env bash
# Every script of scripts/, scripts/lib/ and scripts/pruebas/ answers --help and -h with its usage
# and exit status 0, and does nothing else: each runs in an empty folder of its own, with an empty
# TMPDIR, and with stand-ins ahead on PATH for the tools a script would start to do its work
# (each stand-in notes that it ran and fails); afterwards both folders must still be empty and no
# stand-in may have run.
set -euo pipefail

raiz="$(cd "$(dirname "$0")/../.." && pwd)"
carpeta="$(mktemp -d /tmp/deposito-ayuda.XXXXXX)"
trap 'rm -rf "$carpeta"' EXIT

mkdir -p "$carpeta/bin"
for herramienta in apt-get apt dpkg-query sudo runuser cmake ctest make clang clang++ \
    clang-format run-clang-tidy run-clang-tidy-14 sqlite3 psql pg_ctl initdb mariadb mysql \
    mariadbd mariadb-install-db mysqld lighttpd curl wrk rsync git; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/usadas"\nexit 1\n' "$herramienta" "$carpeta" \
        >"$carpeta/bin/$herramienta"
    chmod +x "$carpeta/bin/$herramienta"
done

shopt -s nullglob
guiones=("$raiz"/scripts/*.sh "$raiz"/scripts/lib/*.sh "$raiz"/scripts/pruebas/*.sh)
if [ ${#guiones[@]} -lt 15 ]; then
    echo "found only ${#guiones[@]} scripts under $raiz/scripts" >&2
    exit 1
fi

fallas=0
n=0
for guion in "${guiones[@]}"; do
    nombre="${guion#"$raiz"/}"
    for opcion in --help -h; do
        n=$((n + 1))
        trabajo="$carpeta/caso$n"
        mkdir -p "$trabajo/cwd" "$trabajo/tmp"
        estado=0
        salida="$(cd "$trabajo/cwd" && PATH="$carpeta/bin:$PATH" TMPDIR="$trabajo/tmp" \
            timeout 30 "$guion" "$opcion" </dev/null 2>&1)" || estado=$?
        if [ "$estado" -ne 0 ]; then
            echo "FAIL $nombre $opcion: exit status $estado: $salida" >&2
            fallas=$((fallas + 1))
        elif [ -z "${salida//[[:space:]]/}" ]; then
            echo "FAIL $nombre $opcion: printed nothing" >&2
            fallas=$((fallas + 1))
        elif [ -n "$(ls -A "$trabajo/cwd" "$trabajo/tmp" | grep -v ':$' | grep -v '^$' || true)" ]; then
            echo "FAIL $nombre $opcion: wrote $(ls -A "$trabajo/cwd" "$trabajo/tmp")" >&2
            fallas=$((fallas + 1))
        fi
        if [ -s "$carpeta/usadas" ]; then
            echo "FAIL $nombre $opcion: ran $(tr '\n' ';' <"$carpeta/usadas")" >&2
            fallas=$((fallas + 1))
            : >"$carpeta/usadas"
        fi
    done
done
if [ "$fallas" -gt 0 ]; then
    echo "$fallas of $n cases failed" >&2
    exit 1
fi
echo "${#guiones[@]} scripts: --help and -h print their usage and touch nothing"
