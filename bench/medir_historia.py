#!/usr/bin/python3
"""How the pick, both lines loads and the undo grow with the ledger's history.

Adds to the stock ledger ZQM00014 of each database balanced movements (pairs
of 1.5 in and 1.5 out at one article and location, so every balance stays as
it was) until it holds 0, 10,000, 100,000 and 1,000,000 movements more than
the demo, one in ten of them on article 1026, the one picked (100,000 at the
last step), the others over articles 1027 to 1300. At each step it runs, as
CGI processes like bench/medir_acciones.py, `reservas /cargo` (reservation
40002), `ingresos /cargo` (document 7102), the pick of article 1026 and its
undo, in rounds; within a round every side (a demo folder with its programs
and its database: this build and, for a side by side, another one) runs each
action in turn, so all see the same machine state.

Prints one Markdown table row per side, action and step: the median, the
median on the fresh ledger and the ratio (target at the largest step: at most
1.5 for the pick and both lines loads).

    bench/medir_historia.py --lado NAME=DEMO=DATABASE[=URL] [--lado ...] --motor NAME
                            [--corridas N] [--pasos 0,10000,100000,1000000]

DATABASE is the demo's database: a SQLite file, postgresql://user@host:port/name or
mariadb://user@host:port/name.
With URL (http://127.0.0.1:PORT, a web server serving the same programs and
database as FastCGI responders) the side is also timed through it, each
request on one kept connection from sending it to its whole answer.
"""

import argparse
import http.client
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from urllib.parse import urlencode, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from medir_acciones import ACCIONES, Corredor, Pedido  # noqa: E402

PASOS = [0, 10000, 100000, 1000000]
OBJETIVO = 1.5
ARTICULO = 1026

MEDIDAS = [
    ("reservas /cargo", ("reservas", "cargo")),
    ("ingresos /cargo", ("ingresos", "cargo")),
    ("reservas /resSalvoLineaPickeo", ("reservas", "resSalvoLineaPickeo")),
    ("reservas /borrar_pickeos", ("reservas", "borrar_pickeos")),
]
CON_OBJETIVO = {"reservas /cargo", "ingresos /cargo", "reservas /resSalvoLineaPickeo"}


def movimientos(motor, desde, cantidad):
    """The statement that adds history movements `desde` to `desde + cantidad - 1` (`desde`
    even), keyed after the ledger's last movement, as the programs' keys are."""
    lugar = ("CONCAT('H-', (i DIV 2) % 40)" if motor == "mariadb" else "'H-' || ((i / 2) % 40)")
    mitad = "i DIV 2" if motor == "mariadb" else "i / 2"
    previo = "SET SESSION max_recursive_iterations = 100000000;" if motor == "mariadb" else ""
    return previo + f"""
INSERT INTO ZQM00014 (codigo, tipo, articulo, descripcion, cantidad, ubicacion, fecha, tipo_oper,
                      codigo_oper, dispositivo)
WITH RECURSIVE m(c) AS (SELECT MAX(codigo) FROM ZQM00014),
  n(i) AS (SELECT {desde} UNION ALL SELECT i + 1 FROM n WHERE i < {desde + cantidad - 1})
SELECT c + 1 + i - {desde}, CASE WHEN i % 2 = 0 THEN 1 ELSE -1 END,
  CASE WHEN ({mitad}) % 10 = 0 THEN {ARTICULO} ELSE 1027 + ({mitad}) % 274 END, 'Historia', 1.5,
  CASE WHEN ({mitad}) % 20 = 0 THEN 'C-07' ELSE {lugar} END, 20240101, 2, 1, 'HIST'
FROM n, m;
"""


# After the movements are added, what the database's own upkeep does over the years they stand
# for: statistics, and on PostgreSQL the row versions the balances' updates left behind
# removed; on SQLite the log of the writes copied into the database.
DESPUES = {
    "postgresql": "VACUUM ANALYZE;\n",
    "mariadb": "ANALYZE TABLE ZQM00014, ZQM00017;\n",
    "sqlite": "ANALYZE;\nPRAGMA wal_checkpoint(TRUNCATE);\n",
}


class PedidoWeb:
    """One request of `pedido` through the web server at `url`."""

    def __init__(self, url, programa, accion, metodo, campos):
        self.nombre = f"{programa} /{accion}"
        self.partes = urlsplit(url)
        texto = urlencode(campos)
        self.metodo = metodo
        self.ruta = f"/{programa}/{accion}" + (f"?{texto}" if metodo == "GET" else "")
        self.cuerpo = texto.encode("ascii") if metodo == "POST" else None
        self.conexion = None

    def cerrar(self):
        if self.conexion is not None:
            self.conexion.close()
            self.conexion = None

    def correr(self, otra_vez=True):
        """Seconds of one request; RuntimeError when its answer does not say done."""
        if self.conexion is None:
            self.conexion = http.client.HTTPConnection(self.partes.hostname, self.partes.port,
                                                       timeout=60)
        cabeceras = {"Cookie": "dispositivo=PDA1"}
        if self.cuerpo is not None:
            cabeceras["Content-Type"] = "application/x-www-form-urlencoded"
        inicio = time.perf_counter()
        try:
            self.conexion.request(self.metodo, self.ruta, body=self.cuerpo, headers=cabeceras)
            respuesta = self.conexion.getresponse()
        except (http.client.RemoteDisconnected, BrokenPipeError, ConnectionResetError):
            # The web server ended the kept connection while it stood idle (the slow rounds
            # of the other sides), before it read this request: once more on a new one.
            self.cerrar()
            if not otra_vez:
                raise
            return self.correr(otra_vez=False)
        cuerpo = respuesta.read()
        segundos = time.perf_counter() - inicio
        try:
            codigo = json.loads(cuerpo.decode("cp1252")).get("codigo")
        except ValueError:
            codigo = None
        if respuesta.status != 200 or codigo != 0:
            raise RuntimeError(f"{self.nombre}: {respuesta.status} {cuerpo[:200]!r}")
        return segundos


class Lado:
    """A demo folder with its programs and its database, and the web server serving them."""

    def __init__(self, texto):
        partes = texto.split("=", 3)
        self.nombre, self.demo, self.base = partes[:3]
        self.url = partes[3] if len(partes) > 3 else None
        self.demo = os.path.abspath(self.demo)

    def motor(self):
        for motor in ("postgresql", "mariadb"):
            if self.base.startswith(motor + "://"):
                return motor
        return "sqlite"

    def sql(self, texto):
        if self.motor() == "postgresql":
            orden = ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", self.base]
        elif self.motor() == "mariadb":
            url = urlsplit(self.base)
            orden = ["mariadb", "--no-defaults", "-h", url.hostname, "-P", str(url.port), "-u",
                     url.username or "root", url.path.lstrip("/")]
        else:
            orden = ["sqlite3", "-bail", self.base]
        subprocess.run(orden, input=texto.encode(), check=True, stdout=subprocess.DEVNULL)


def main():
    argumentos = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    argumentos.add_argument("--lado", action="append", required=True,
                            help="NAME=DEMO=DATABASE, one per side")
    argumentos.add_argument("--motor", required=True, help="the database's name in the table")
    argumentos.add_argument("--corridas", type=int, default=7, help="timed rounds per step (7)")
    argumentos.add_argument("--pasos", default=",".join(map(str, PASOS)))
    opciones = argumentos.parse_args()
    lados = [Lado(t) for t in opciones.lado]
    pasos = [int(x) for x in opciones.pasos.split(",")]
    acciones = {(p, a): (m, c) for p, a, m, c in ACCIONES}

    mediana = {}  # (side, action, step) -> seconds
    # Made once: the runner keeps each request's body in a file named after the object.
    pedidos = [(lado.nombre, nombre, Pedido(lado.demo, p, a, *acciones[(p, a)]))
               for lado in lados for nombre, (p, a) in MEDIDAS]
    pedidos += [(f"{lado.nombre} FastCGI", nombre, PedidoWeb(lado.url, p, a, *acciones[(p, a)]))
                for lado in lados if lado.url for nombre, (p, a) in MEDIDAS]
    series = list(dict.fromkeys(serie for serie, _, _ in pedidos))
    with tempfile.TemporaryDirectory(prefix="medir-historia.") as carpeta:
        corredor = Corredor(carpeta)
        hechos = 0
        try:
            for paso in pasos:
                print(f"bench: {opciones.motor}, ledger history of {paso:,} movements...",
                      file=sys.stderr)
                if paso > hechos:
                    for lado in lados:
                        lado.sql(movimientos(lado.motor(), hechos, paso - hechos))
                        lado.sql(DESPUES[lado.motor()])
                    hechos = paso
                for _, _, pedido in pedidos:
                    if isinstance(pedido, PedidoWeb):
                        pedido.cerrar()  # the web server ends connections idle meanwhile
                tiempos = {(serie, nombre): [] for serie, nombre, _ in pedidos}
                for ronda in range(opciones.corridas + 1):  # the first untimed
                    # Each round starts with another series, so none is always the first
                    # after another's kind of run.
                    inicio = series[ronda % len(series):] + series[:ronda % len(series)]
                    for serie, nombre, pedido in sorted(pedidos,
                                                        key=lambda p: inicio.index(p[0])):
                        if isinstance(pedido, PedidoWeb):
                            segundos = pedido.correr()
                        else:
                            segundos, _, _ = corredor.correr(pedido)
                        if ronda > 0:
                            tiempos[(serie, nombre)].append(segundos)
                for (lado, nombre), lista in tiempos.items():
                    mediana[(lado, nombre, paso)] = statistics.median(lista)
        except (RuntimeError, subprocess.CalledProcessError) as e:
            print(f"medir_historia: {e}", file=sys.stderr)
            return 1

    for serie in series:
        for nombre, _ in MEDIDAS:
            fresco = mediana[(serie, nombre, pasos[0])]
            for paso in pasos:
                m = mediana[(serie, nombre, paso)]
                ultimo = paso == pasos[-1] and nombre in CON_OBJETIVO
                objetivo = f"<= {OBJETIVO}" if ultimo else "-"
                cumple = ("yes" if m / fresco <= OBJETIVO else "no") if ultimo else "-"
                print(f"| history | {opciones.motor} {serie} | {nombre}, {paso:,} "
                      f"movements | {m * 1000:.2f} ms | fresh: {fresco * 1000:.2f} ms | "
                      f"{m / fresco:.2f} | {objetivo} | {cumple} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
