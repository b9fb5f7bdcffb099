#!/usr/bin/python3
"""Requests per second and latency through lighttpd, measured with wrk.

Runs wrk against a demo server already listening (scripts/bench.sh starts
it): the mixed device workload of bench/mezcla.lua, then the floor program
alone (GET /piso), and prints one Markdown table row for each, with the
requests per second, the median (p50) and the 99th percentile (p99).

    bench/medir_web.py --url http://127.0.0.1:PORT --motor NAME
                       [--segundos S] [--conexiones C]
"""

import argparse
import os
import re
import subprocess
import sys

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UNIDADES = {"us": 0.001, "ms": 1.0, "s": 1000.0, "m": 60000.0}


def milisegundos(texto):
    valor = re.fullmatch(r"([\d.]+)(us|ms|s|m)", texto)
    if not valor:
        raise ValueError(f"not a wrk duration: {texto}")
    return float(valor.group(1)) * UNIDADES[valor.group(2)]


def correr_wrk(url, segundos, conexiones, script=None):
    """(requests per second, p50 ms, p99 ms, requests that were not 2xx)."""
    orden = ["wrk", "-t1", f"-c{conexiones}", f"-d{segundos}s", "--timeout", "60s", "--latency"]
    if script:
        orden += ["-s", script]
    salida = subprocess.run(orden + [url], check=True, capture_output=True, text=True).stdout
    por_segundo = float(re.search(r"Requests/sec:\s+([\d.]+)", salida).group(1))
    p50 = milisegundos(re.search(r"^\s+50%\s+(\S+)", salida, re.M).group(1))
    p99 = milisegundos(re.search(r"^\s+99%\s+(\S+)", salida, re.M).group(1))
    fallidas = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", salida)
    return por_segundo, p50, p99, int(fallidas.group(1)) if fallidas else 0


def texto(medida):
    por_segundo, p50, p99, fallidas = medida
    extra = f", {fallidas} not 2xx" if fallidas else ""
    return f"{por_segundo:.1f} req/s, p50 {p50:.1f} ms, p99 {p99:.1f} ms{extra}"


def main():
    argumentos = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    argumentos.add_argument("--url", required=True, help="the demo server, http://127.0.0.1:PORT")
    argumentos.add_argument("--motor", required=True, help="the database's name in the table")
    argumentos.add_argument("--segundos", type=int, default=10, help="seconds of each wrk run")
    argumentos.add_argument("--conexiones", type=int, default=4, help="open connections")
    opciones = argumentos.parse_args()
    url = opciones.url.rstrip("/")
    mezcla = correr_wrk(url, opciones.segundos, opciones.conexiones,
                        os.path.join(RAIZ, "bench", "mezcla.lua"))
    piso = correr_wrk(url + "/piso", opciones.segundos, opciones.conexiones)
    que = f"wrk, {opciones.conexiones} connections, {opciones.segundos} s"
    print(f"| web | {opciones.motor} | mixed device workload ({que}) | {texto(mezcla)} | "
          f"floor {texto(piso)} | {mezcla[0] / piso[0]:.2f} (req/s) | - | - |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
