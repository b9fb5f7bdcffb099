#!/usr/bin/env bash
# Neither program loads libcurl when it starts: only the remote data service needs it, and it
# loads libcurl at its first request. The libraries libcurl alone brings (SSH, LDAP, Kerberos,
# RTMP, HTTP/2) are not loaded either.
# Usage: bibliotecas_de_arranque_test.sh <folder of the built programs>
set -euo pipefail
bin="$1"
fallas=0
for programa in reservas ingresos; do
    cargadas="$(ldd "$bin/$programa")"
    for biblioteca in libcurl libssh2 libldap libgssapi_krb5 librtmp libnghttp2; do
        if grep -q "$biblioteca" <<<"$cargadas"; then
            echo "$programa loads $biblioteca when it starts:"
            grep "$biblioteca" <<<"$cargadas"
            fallas=$((fallas + 1))
        fi
    done
done
echo "$((12 - fallas)) passed, $fallas failed"
[ "$fallas" -eq 0 ]
