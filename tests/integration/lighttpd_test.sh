#!/usr/bin/env bash
# Serves the built programs through lighttpd with the demo's configuration
# and checks that requests reach them with the right path information,
# cookies and body. With --fastcgi, the demo's FastCGI configuration: the same
# checks, and the same responder processes answer all of them.
# Usage: lighttpd_test.sh <folder of the built programs> [--fastcgi]
set -euo pipefail

bin="$(cd "$1" && pwd)"
modo="${2:-}"
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
carpeta="$(mktemp -d /tmp/deposito-lighttpd.XXXXXX)"
pid=""
# Stops the server and removes the folder; the script's own exit status stands
# whatever lighttpd answers to being stopped.
limpiar() {
    local estado=$?
    set +e
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$carpeta"
    exit "$estado"
}
trap limpiar EXIT

# A port below the kernel's range for the local ports of outgoing connections, which could take
# the port before lighttpd binds it (scripts/lib/puerto.sh, the rule of every test server).
puerto_libre() {
    "$raiz/scripts/lib/puerto.sh" 1
}

"$raiz/scripts/load-demo-sqlite.sh" "$carpeta/deposito.db" >/dev/null
opciones=()
[ -z "$modo" ] || opciones+=("$modo")
usuario=""
# Only when that user reaches the build (a sanitized build's programs write their reports there).
if [ "$(id -u)" -eq 0 ] && id www-data >/dev/null 2>&1 &&
    runuser -u www-data -- test -x "$bin"; then
    usuario=www-data
    opciones+=(--usuario "$usuario")
    chmod 0755 "$carpeta"
fi
# Another process may take the port between the check and the start: then
# lighttpd exits and the next free port is tried.
listo=""
for _ in 1 2 3 4 5; do
    puerto="$(puerto_libre)"
    "$raiz/scripts/demo-config.sh" "${opciones[@]}" "$carpeta/demo" "$puerto" \
        "$carpeta/deposito.db" "$bin"
    lighttpd -D -f "$carpeta/demo/lighttpd.conf" &
    pid=$!
    for _ in $(seq 200); do
        if curl -s -o /dev/null "http://127.0.0.1:$puerto/ingresos/default"; then
            listo=1
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$listo" ] && break
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
done
if [ -z "$listo" ]; then
    echo "FAIL - lighttpd did not start:"
    cat "$carpeta/demo/lighttpd-error.log" 2>/dev/null
    exit 1
fi

# The pids of the processes running the demo's copies of the programs.
respondedores() {
    local p
    for p in /proc/[0-9]*; do
        case "$(readlink "$p/exe" 2>/dev/null)" in
            "$carpeta/demo/cgi-bin/reservas" | "$carpeta/demo/cgi-bin/ingresos") echo "${p#/proc/}" ;;
        esac
    done | sort -n | tr '\n' ' '
}
antes="$(respondedores)"

fallas=0
verificar() {  # description, expected text, curl arguments...
    local descripcion="$1" esperado="$2"
    shift 2
    local salida
    salida="$(curl -s "$@")" || true
    if [[ "$salida" == *"$esperado"* ]]; then
        echo "ok   - $descripcion"
    else
        echo "FAIL - $descripcion: expected '$esperado' in:"
        echo "$salida"
        fallas=$((fallas + 1))
    fi
}

u="http://127.0.0.1:$puerto"
verificar "ingresos default answers with the program folder" \
    "Probando $carpeta/demo/cgi-bin/" "$u/ingresos"
verificar "ingresos reaches cargoDocumentos through PATH_INFO" \
    '"documentos": [' -b dispositivo=PDA1 "$u/ingresos/cargoDocumentos"
verificar "reservas runs cargo for a path without a handler" \
    '"articulos": [' -b dispositivo=PDA1 -d codigo=1 "$u/reservas/salvo_linea"
verificar "posted fields reach the action" \
    '"cabezalCodigo": 77' -b dispositivo=PDA1 -d codigo=77 "$u/reservas/doy_cajas"
verificar "the answer is a JSON document with the error members" \
    '"redireccionar": ' -b dispositivo=PDA1 "$u/reservas/reservaCargoDocumentos"
verificar "an answer is sent as text/html" \
    "Content-Type: text/html" -i -b dispositivo=PDA1 "$u/ingresos/cargoDocumentos"

if [ "$modo" = --fastcgi ]; then
    despues="$(respondedores)"
    if [ -n "$antes" ] && [ "$antes" = "$despues" ] && [ "$(wc -w <<< "$antes")" = 4 ]; then
        echo "ok   - the same four responders answered every request"
    else
        echo "FAIL - responders before: '$antes', after: '$despues' (two of each expected)"
        fallas=$((fallas + 1))
    fi
fi

# The database is readable by the server's user's group alone (the journal files take its mode).
grupo_base="$(id -gn "${usuario:-$(id -un)}")"
modo_base="$(stat -c '%a %G' "$carpeta/deposito.db")"
if [ "$modo_base" = "640 $grupo_base" ]; then
    echo "ok   - the database is 0640, group $grupo_base"
else
    echo "FAIL - the database: mode and group $modo_base, expected 640 $grupo_base"
    fallas=$((fallas + 1))
fi

if [ -n "$usuario" ]; then
    # The request log a request wrote, and every process running the programs, are the user's.
    duenos="$(stat -c %U "$carpeta/demo/tmp/log.txt" 2>/dev/null || echo none)"
    for p in $(respondedores); do
        duenos+=" $(stat -c %U "/proc/$p")"
    done
    if [ "$(tr ' ' '\n' <<< "$duenos" | sort -u)" = "$usuario" ]; then
        echo "ok   - the programs ran as $usuario (owners: $duenos)"
    else
        echo "FAIL - the programs did not run as $usuario only: owners $duenos"
        fallas=$((fallas + 1))
    fi
    modo_cfg="$(stat -c '%U %a' "$carpeta/demo/cgi-bin/site.cfg")"
    if [ "$modo_cfg" = "$usuario 640" ]; then
        echo "ok   - site.cfg is the server user's and readable by it alone"
    else
        echo "FAIL - site.cfg: owner and mode $modo_cfg, expected $usuario 640"
        fallas=$((fallas + 1))
    fi
fi

exit $fallas
