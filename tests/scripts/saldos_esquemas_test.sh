#!/usr/bin/env bash
# The stock balances' table and triggers are written twice per engine: in db/<engine>/schema.sql,
# for a new database, and in db/<engine>/saldos.sql, for an existing one. Fails, naming the
# engine, when the two texts differ (from the table's comment to the last trigger).
set -euo pipefail

raiz="$(cd "$(dirname "$0")/../.." && pwd)"
fallas=0
# The block of a file: from the table's comment up to the line before the next "-- " comment
# that follows the last trigger (schema.sql goes on with other tables, saldos.sql fills).
bloque() {
    awk '/^-- Stock balances by article and location/ { dentro = 1 }
         dentro && /^-- (Warehouse locations|The balances of the movements)/ { exit }
         dentro { print }' "$1" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}
for motor in sqlite postgresql mariadb; do
    esquema="$(bloque "$raiz/db/$motor/schema.sql")"
    archivo="$(bloque "$raiz/db/$motor/saldos.sql")"
    if [ -z "$esquema" ] || [ "$esquema" != "$archivo" ]; then
        echo "FAIL - $motor: the balances of schema.sql and saldos.sql differ:"
        diff <(echo "$esquema") <(echo "$archivo") || true
        fallas=1
    else
        echo "ok - $motor: schema.sql and saldos.sql make the same balances ($(echo "$esquema" | wc -l) lines)"
    fi
done
exit "$fallas"
