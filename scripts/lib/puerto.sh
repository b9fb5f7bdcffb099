#!/usr/bin/env bash
# The one rule for the ports of the throwaway servers the scripts and tests start on
# 127.0.0.1: a random port on which nothing listens, below the kernel's range for the local
# ports of outgoing connections (ip_local_port_range), since a port of that range found free
# could be taken by any client's socket before the server binds it.
# Sourced by the scripts (port_in_use, random_port, free_ports); run as a program it prints
# N free ports:  scripts/lib/puerto.sh [N]   (1 when not given)

# True when something accepts TCP connections on 127.0.0.1:$1.
port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A random port from 10000 up to below the kernel's range (32768 when it cannot be read).
random_port() {
    local low
    low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null) || low=32768
    [[ "$low" =~ ^[0-9]+$ ]] && [ "$low" -gt 11000 ] || low=32768
    echo $((10000 + (RANDOM * 32768 + RANDOM) % (low - 10000)))
}

# Prints n distinct random ports on which nothing listens; fails after 500 tries.
free_ports() {
    local n=${1:-1} found=() candidate attempts=0 p dup
    while [ ${#found[@]} -lt "$n" ]; do
        attempts=$((attempts + 1))
        [ "$attempts" -le 500 ] || { echo "found no free ports" >&2; return 1; }
        candidate=$(random_port)
        dup=0
        for p in "${found[@]}"; do [ "$p" != "$candidate" ] || dup=1; done
        [ "$dup" -eq 0 ] || continue
        port_in_use "$candidate" && continue
        found+=("$candidate")
    done
    echo "${found[@]}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    case ${1:-1} in
        -h | --help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *[!0-9]* | "") echo "usage: $0 [N]" >&2; exit 2 ;;
    esac
    free_ports "${1:-1}"
fi
