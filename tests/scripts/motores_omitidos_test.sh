#!/usr/bin/env bash
# The last word of a run of the suite on its engines: the PostgreSQL and MariaDB cases skip
# when the port of their server is not set, and ctest would still end "100% tests passed".
# This test fails then, naming each engine skipped and why; with both ports set it passes.
# scripts/test.sh (and scripts/test.sh --rapido) start both servers and set the ports.
set -u
omitidos=0
for motor in "PostgreSQL DEPOSITO_PG_PORT" "MariaDB DEPOSITO_MARIADB_PORT"; do
    read -r nombre variable <<<"$motor"
    valor="${!variable:-}"
    if [ -z "$valor" ]; then
        echo "SKIPPED ENGINE: $nombre: $variable is not set, so every $nombre case of this run" \
            "was skipped"
        omitidos=$((omitidos + 1))
    elif ! (exec 3<>"/dev/tcp/127.0.0.1/$valor") 2>/dev/null; then
        echo "SKIPPED ENGINE: $nombre: nothing listens on 127.0.0.1:$valor ($variable)"
        omitidos=$((omitidos + 1))
    else
        echo "$nombre: the server on 127.0.0.1:$valor ($variable)"
    fi
done
if [ "$omitidos" -gt 0 ]; then
    echo "Run the suite with its servers: scripts/test.sh --rapido [ctest arguments]"
    exit 1
fi
