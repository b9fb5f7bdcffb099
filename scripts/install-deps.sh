#!/usr/bin/env bash
# Installs, with apt, the Debian packages the project needs and that are
# missing. Usage: scripts/install-deps.sh [run|postgresql|mariadb|galera|test|bench]
#   run        - what building and serving the demo needs (the default)
#   postgresql, mariadb, galera
#              - run, plus the database server the demo then runs on
#                (scripts/run-demo.sh --db): a PostgreSQL server, a MariaDB
#                server, or MariaDB with Galera and rsync for a three-node cluster
#   test       - run, plus the test libraries and the PostgreSQL and MariaDB
#                servers (Galera and rsync for the cluster test) that the tests
#                start for themselves, and, with npm, the accessibility checker
#                the browser tests load into the page (package.json, into node_modules/)
#   bench      - run, plus what the benchmark suite (scripts/bench.sh) needs
# Needs root only when something is missing.
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

perfil="${1:-run}"
paquetes=(build-essential cmake pkg-config unixodbc unixodbc-dev libsqliteodbc odbc-postgresql
          odbc-mariadb lighttpd curl sqlite3 ca-certificates libcurl4-openssl-dev libpugixml-dev
          libfcgi-dev nettle-dev)
if [ "$perfil" = "test" ]; then
    # libssl-dev: the HTTPS fake service of the data access tests;
    # libbenchmark-dev: the benchmarks (bench/, built with -DDEPOSITO_BENCH=ON);
    # chromium, chromium-driver, python3-selenium: the browser tests of the page;
    # clang-format, clang-tidy, clang-tools: the style checks (run-clang-tidy);
    # clang, libclang-rt-14-dev (libFuzzer), nlohmann-json3-dev: the fuzz targets (fuzz/);
    # wrk: the quick run of the benchmark suite (bench_rapido);
    # galera-4, rsync: the three-node cluster of galera_cluster_arranque;
    # apache2, libapache2-mod-fcgid, nginx, fcgiwrap, spawn-fcgi: the servers of servidores_web
    # (their services are not started, nor left on port 80).
    paquetes+=(googletest libgtest-dev postgresql mariadb-server mariadb-client libssl-dev
               libbenchmark-dev chromium chromium-driver python3-selenium clang-format
               clang-tidy clang-tools clang libclang-rt-14-dev nlohmann-json3-dev wrk
               galera-4 rsync apache2 libapache2-mod-fcgid nginx fcgiwrap spawn-fcgi)
    # nodejs, npm: the accessibility checker of the browser tests (axe-core, from npm), where
    # the machine has no Node.js of its own.
    command -v npm >/dev/null 2>&1 || paquetes+=(nodejs npm)
fi
case $perfil in
    postgresql) paquetes+=(postgresql) ;;
    mariadb) paquetes+=(mariadb-server mariadb-client) ;;
    galera) paquetes+=(mariadb-server mariadb-client galera-4 rsync) ;;
esac
if [ "$perfil" = "bench" ]; then
    # libbenchmark-dev: the benchmarks of bench/; postgresql: the throwaway server the suite
    # starts; wrk: requests through lighttpd.
    paquetes+=(libbenchmark-dev postgresql wrk)
fi

# The test profile's npm packages, as package-lock.json pins them, once they are missing or
# older than the lock; nothing is fetched while the tests run.
paquetes_npm() {
    [ "$perfil" = "test" ] || return 0
    local raiz
    raiz="$(cd "$(dirname "$0")/.." && pwd)"
    if [ ! -e "$raiz/node_modules/axe-core/axe.min.js" ] ||
        [ "$raiz/package-lock.json" -nt "$raiz/node_modules/.package-lock.json" ]; then
        echo "Installing the npm packages of package-lock.json into $raiz/node_modules"
        (cd "$raiz" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}

faltan=()
for p in "${paquetes[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        faltan+=("$p")
    fi
done
if [ ${#faltan[@]} -eq 0 ]; then
    paquetes_npm
    exit 0
fi

echo "Installing: ${faltan[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing and installing them needs root: ${faltan[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# The database and web server packages would start services of their own (Apache and nginx
# on port 80); the tests start their own throwaway servers, so keep the services from
# starting here.
if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
fi
apt-get install -y -qq --no-install-recommends "${faltan[@]}"
# The web servers' own services, installed just now, stay off at the next boot too: the tests
# run their own on free ports, and nothing of the project uses port 80.
if [ -d /run/systemd/system ]; then
    for servicio in apache2 nginx fcgiwrap; do
        if [[ " ${faltan[*]} " == *" $servicio "* ]]; then
            for unidad in "$servicio.service" "$servicio.socket"; do
                systemctl disable --now "$unidad" >/dev/null 2>&1 || true
            done
        fi
    done
fi
paquetes_npm
