#!/usr/bin/python3
"""Requests per second and latency through lighttpd, measured with wrk.

Runs wrk against a demo server already listening (scripts/bench.sh starts
it): the mixed device workload of bench/mezcla.lua, then the floor program
alone (GET /piso), with the requests per second, the median (p50) and the
99th percentile (p99), and prints a Markdown table row of the workload against
the floor. With --url-fastcgi, the same two runs against a second server that
serves the programs and the floor as FastCGI responders, and two more rows:
the FastCGI workload against the CGI one and against the FastCGI floor, as
information without a target (what one server carries is the capacity
benchmark's, bench/capacidad.py); then the FastCGI workload with an
Idempotency-Key on every save and undo against the same without keys, in four
slices of each taken in turns A B B A A B B A (target 0.9 times).
Exits 1, after the rows, when any run had requests that failed (not 2xx, or
an answer of the workload whose JSON did not say done).

    bench/medir_web.py --url http://127.0.0.1:PORT --motor NAME
                       [--url-fastcgi http://127.0.0.1:PORT2]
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


def correr_wrk(url, segundos, conexiones, script=None, argumentos=()):
    """(requests per second, p50 ms, p99 ms, requests that failed: not 2xx, or, for the
    workload, answers whose JSON did not say done)."""
    orden = ["wrk", "-t1", f"-c{conexiones}", f"-d{segundos}s", "--timeout", "60s", "--latency"]
    if script:
        orden += ["-s", script]
    orden.append(url)
    if argumentos:
        orden += ["--", *argumentos]
    salida = subprocess.run(orden, check=True, capture_output=True, text=True).stdout
    por_segundo = float(re.search(r"Requests/sec:\s+([\d.]+)", salida).group(1))
    p50 = milisegundos(re.search(r"^\s+50%\s+(\S+)", salida, re.M).group(1))
    p99 = milisegundos(re.search(r"^\s+99%\s+(\S+)", salida, re.M).group(1))
    fallidas = sum(int(m.group(1)) for m in
                   re.finditer(r"(?:Non-2xx or 3xx responses|Answers not done):\s+(\d+)", salida))
    return por_segundo, p50, p99, fallidas


def texto(medida):
    por_segundo, p50, p99, fallidas = medida
    extra = f", {fallidas} failed" if fallidas else ""
    return f"{por_segundo:.1f} req/s, p50 {p50:.1f} ms, p99 {p99:.1f} ms{extra}"


# The workload with a key on every save and undo against the same without keys, at least.
OBJETIVO_CLAVES = 0.9


def medir(url, segundos, conexiones):
    """(mixed workload, floor) measured through the server at `url`."""
    mezcla = correr_wrk(url, segundos, conexiones, os.path.join(RAIZ, "bench", "mezcla.lua"))
    piso = correr_wrk(url + "/piso", segundos, conexiones)
    return mezcla, piso


# Slices of each of the two runs with and without keys, taken in turn: the ledger grows under the
# workload and slows it, so neither is measured on a fresher database than the other.
TRAMOS_CLAVES = 4


def medir_claves(url, segundos, conexiones):
    """(workload without keys, with a key on every save and undo), in TRAMOS_CLAVES slices of
    each taken in turn: requests per second and latencies the slices' means, failures summed."""
    script = os.path.join(RAIZ, "bench", "mezcla.lua")
    tramo = max(1, segundos // TRAMOS_CLAVES)
    tramos = ([], [])
    # In the order A B B A A B B A: a slowing that grows with time meets both alike.
    for i in range(TRAMOS_CLAVES):
        for con_claves in ((False, True) if i % 2 == 0 else (True, False)):
            tramos[con_claves].append(correr_wrk(url, tramo, conexiones, script,
                                                 ["claves"] if con_claves else []))
    return tuple(
        (sum(m[0] for m in t) / len(t), sum(m[1] for m in t) / len(t),
         sum(m[2] for m in t) / len(t), sum(m[3] for m in t)) for t in tramos)


def fila(motor, que, medida, referencia, objetivo=None):
    """A table row: `medida` against `referencia` (its name and measure), in requests per
    second, with whether it meets `objetivo` (a least ratio) when given."""
    nombre, otra = referencia
    razon = medida[0] / otra[0]
    bien = medida[3] == 0 and otra[3] == 0
    meta, cumple = ("-", "-") if objetivo is None else \
        (f">= {objetivo:g}", "yes" if razon >= objetivo and bien else "no")
    return (f"| web | {motor} | {que} | {texto(medida)} | {nombre} {texto(otra)} | "
            f"{razon:.2f} (req/s) | {meta} | {cumple} |")


def main():
    argumentos = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    argumentos.add_argument("--url", required=True, help="the demo server, http://127.0.0.1:PORT")
    argumentos.add_argument("--motor", required=True, help="the database's name in the table")
    argumentos.add_argument("--segundos", type=int, default=10, help="seconds of each wrk run")
    argumentos.add_argument("--conexiones", type=int, default=4, help="open connections")
    argumentos.add_argument("--url-fastcgi", help="the FastCGI demo server, http://127.0.0.1:PORT")
    opciones = argumentos.parse_args()
    que = f"wrk, {opciones.conexiones} connections, {opciones.segundos} s"
    medidas = []
    mezcla, piso = medir(opciones.url.rstrip("/"), opciones.segundos, opciones.conexiones)
    medidas += [mezcla, piso]
    print(fila(opciones.motor, f"mixed device workload, CGI ({que})", mezcla, ("floor", piso)))
    if opciones.url_fastcgi:
        mezcla_f, piso_f = medir(opciones.url_fastcgi.rstrip("/"), opciones.segundos,
                                 opciones.conexiones)
        medidas += [mezcla_f, piso_f]
        que_f = f"mixed device workload, FastCGI ({que})"
        print(fila(opciones.motor, que_f, mezcla_f, ("CGI", mezcla)))
        print(fila(opciones.motor, que_f, mezcla_f, ("FastCGI floor", piso_f)))
        sin_claves, con_claves = medir_claves(opciones.url_fastcgi.rstrip("/"),
                                              opciones.segundos, opciones.conexiones)
        medidas += [sin_claves, con_claves]
        print(fila(opciones.motor, f"mixed device workload, FastCGI, a key on every save and "
                   f"undo ({que})", con_claves, ("without keys", sin_claves), OBJETIVO_CLAVES))
    # A run with failed requests measured less than the work: the rows say so, and so does the
    # exit status.
    if any(m[3] for m in medidas):
        print("medir_web: some requests failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
