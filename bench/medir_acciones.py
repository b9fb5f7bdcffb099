#!/usr/bin/python3
"""Each action of both programs against the floor, side by side in one run.

Runs the programs of a demo folder (scripts/demo-config.sh, with the floor
program `piso` and the trivial program `trivial` copied beside them) as CGI
programs, with the environment lighttpd gives them, and times each whole
process. Every round runs, for each action in turn, its reference program
(the floor; the trivial program for GET /ingresos/default) and then the
action, so both see the same machine state. Each save is followed by the undo
of what it stored, so every round works on the same data.

Prints one Markdown table row per action: its median, the median of the
reference runs paired with it, the ratio and whether the target is met. Then
one row per save sent with an Idempotency-Key (a new one every run) against
the same save without one, run right before it in the same round (target
1.1), both undone after them.

    bench/medir_acciones.py --demo DIR --motor NAME [--corridas N]

Exit status 1 when an action or a reference did not answer as it should.
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import time
from urllib.parse import urlencode

# (program, action, method, fields): the device PDA1's requests on the demo
# warehouse, read actions first, each save right before its undo.
ACCIONES = [
    ("reservas", "reservaCargoDocumentos", "GET", {}),
    ("reservas", "salidasCargoDocumentos", "GET", {}),
    ("reservas", "cargo", "POST", {"codigo": 40002, "orderBy": "ubicacion", "todos": "S"}),
    ("reservas", "doy_cajas", "POST", {"codigo": 40002}),
    ("reservas", "getCantidadDeArticulosEnCaja", "GET", {"codigo": 40002, "caja": "CARRO-01"}),
    ("reservas", "resSalvoLineaPickeo", "POST",
     {"codigo": 40002, "articuloCodigo": 1026, "cantidad": 1, "caja": "CARRO-01",
      "ubicacion": "C-07", "cliente": 1}),
    ("reservas", "borrar_pickeos", "POST",
     {"codigo": 40002, "articuloCodigo": 1026, "caja": "CARRO-01"}),
    ("ingresos", "cargoDocumentos", "GET", {}),
    ("ingresos", "cargo", "POST", {"codigo": 7102, "caja": "C-01", "orderBy": "orden"}),
    ("ingresos", "doy_cajas", "POST", {"codigo": 7102}),
    ("ingresos", "getCantidadDeArticulosEnCaja", "GET", {"codigo": 7102, "caja": "C-01"}),
    ("ingresos", "getCantidadDePickeosDeDispositivo", "GET",
     {"codigo": 7102, "articuloCodigo": 1001, "caja": "C-01"}),
    ("ingresos", "salvoLinea", "POST",
     {"codigo": 7102, "articuloCodigo": 1005, "cantidad": 2, "unidades": 1, "caja": "C-09",
      "ubicacion": "", "categoria": "CAT-SECO", "daniada": 0, "cliente": 1}),
    ("ingresos", "borro_linea", "POST", {"codigo": 7102, "articuloCodigo": 1005, "caja": "C-09"}),
    ("ingresos", "default", "GET", {}),
]

# Ratio targets: every action against the floor; the quick check against a
# trivial C++ program; a save with a key against the same without one.
OBJETIVO_ACCION = 1.2
OBJETIVO_TRIVIAL = 1.3
OBJETIVO_CLAVE = 1.1

# The saves timed with and without a key, each with the undo that follows both.
CON_CLAVE = [("resSalvoLineaPickeo", "borrar_pickeos"), ("salvoLinea", "borro_linea")]


class Pedido:
    """One CGI request: the program file, its environment and its body."""

    def __init__(self, demo, programa, accion, metodo, campos, dispositivo="PDA1", clave=False):
        self.nombre = f"{programa} /{accion}" + (" with a key" if clave else "")
        self.clave = clave
        self.enviadas = 0
        self.programa = os.path.join(demo, "cgi-bin", programa)
        self.es_json = programa != "trivial" and accion != "default"
        texto = urlencode(campos)  # plain ASCII fields here
        query = texto if metodo == "GET" else ""
        cuerpo = texto.encode("ascii") if metodo == "POST" else b""
        ruta = f"/{accion}"
        self.entorno = {
            # What the demo's lighttpd.conf adds for the programs.
            "ODBCINI": os.path.join(demo, "odbc", "odbc-user.ini"),
            "ODBCSYSINI": os.path.join(demo, "odbc"),
            "LANG": "C.UTF-8",
            # What lighttpd gives every CGI program.
            "GATEWAY_INTERFACE": "CGI/1.1",
            "SERVER_SOFTWARE": "lighttpd",
            "SERVER_NAME": "127.0.0.1",
            "SERVER_ADDR": "127.0.0.1",
            "SERVER_PORT": "8080",
            "SERVER_PROTOCOL": "HTTP/1.1",
            "REMOTE_ADDR": "127.0.0.1",
            "REMOTE_PORT": "50000",
            "DOCUMENT_ROOT": os.path.join(demo, "www"),
            "REDIRECT_STATUS": "200",
            "HTTP_HOST": "127.0.0.1:8080",
            "REQUEST_METHOD": metodo,
            "SCRIPT_NAME": f"/{programa}",
            "SCRIPT_FILENAME": self.programa,
            "PATH_INFO": ruta,
            "REQUEST_URI": f"/{programa}{ruta}" + (f"?{query}" if query else ""),
            "QUERY_STRING": query,
            "HTTP_COOKIE": f"dispositivo={dispositivo}",
        }
        if metodo == "POST":
            self.entorno["CONTENT_LENGTH"] = str(len(cuerpo))
            self.entorno["CONTENT_TYPE"] = "application/x-www-form-urlencoded"
        self.cuerpo = cuerpo


class Corredor:
    """Runs requests as child processes and times each one whole."""

    def __init__(self, carpeta):
        self.carpeta = carpeta
        self.salida = os.path.join(carpeta, "salida.txt")
        self.errores = os.path.join(carpeta, "errores.txt")
        self.indice = 0

    def correr(self, pedido):
        """(seconds, peak resident KiB, answer bytes) of one run."""
        entrada = os.path.join(self.carpeta, f"cuerpo{id(pedido)}.txt")
        if not os.path.exists(entrada):
            with open(entrada, "wb") as f:
                f.write(pedido.cuerpo)
        acciones = [
            (os.POSIX_SPAWN_OPEN, 0, entrada, os.O_RDONLY, 0),
            (os.POSIX_SPAWN_OPEN, 1, self.salida, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
            (os.POSIX_SPAWN_OPEN, 2, self.errores, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
        ]
        if pedido.clave:
            # A key never sent before: the save runs and records its answer.
            pedido.enviadas += 1
            pedido.entorno["HTTP_IDEMPOTENCY_KEY"] = (
                f"medir-{os.getpid()}-{id(pedido)}-{pedido.enviadas}")
        inicio = time.perf_counter()
        pid = os.posix_spawn(pedido.programa, [pedido.programa], pedido.entorno,
                             file_actions=acciones)
        _, estado, uso = os.wait4(pid, 0)
        segundos = time.perf_counter() - inicio
        with open(self.salida, "rb") as f:
            respuesta = f.read()
        problema = revisar(pedido, estado, respuesta)
        if problema:
            with open(self.errores, "rb") as f:
                detalle = f.read().decode("utf-8", "replace")[:300]
            raise RuntimeError(f"{pedido.nombre}: {problema} {detalle}")
        return segundos, uso.ru_maxrss, len(respuesta)


def revisar(pedido, estado, respuesta):
    """What is wrong with an answer, or None."""
    if os.waitstatus_to_exitcode(estado) != 0:
        return f"exit status {os.waitstatus_to_exitcode(estado)}: {respuesta[:300]!r}"
    cabecera, _, cuerpo = respuesta.partition(b"\r\n\r\n")
    if b"Status:" in cabecera:
        return f"answered {cabecera!r}"
    if not pedido.es_json:
        return None if cuerpo.startswith(b"Probando ") else f"unexpected answer {cuerpo[:200]!r}"
    try:
        documento = json.loads(cuerpo.decode("cp1252"))
    except ValueError as e:
        return f"not JSON ({e}): {cuerpo[:200]!r}"
    if documento.get("codigo") != 0:
        return f"error {documento.get('codigo')}: {documento.get('detalle')!r}"
    return None


def ms(segundos):
    return f"{segundos * 1000:.1f} ms"


def main():
    argumentos = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    argumentos.add_argument("--demo", required=True, help="the demo folder")
    argumentos.add_argument("--motor", required=True, help="the database's name in the table")
    argumentos.add_argument("--corridas", type=int, default=30, help="timed rounds (30)")
    opciones = argumentos.parse_args()
    demo = os.path.abspath(opciones.demo)

    pares = []
    for programa, accion, metodo, campos in ACCIONES:
        referencia = "trivial" if accion == "default" else "piso"
        pares.append((Pedido(demo, programa, accion, metodo, campos),
                      Pedido(demo, referencia, accion, "GET", {})))
    por_accion = {accion: (programa, metodo, campos) for programa, accion, metodo, campos in ACCIONES}
    con_clave = []
    for guardar, deshacer in CON_CLAVE:
        programa, metodo, campos = por_accion[guardar]
        con_clave.append((Pedido(demo, programa, guardar, metodo, campos, clave=True),
                          Pedido(demo, programa, guardar, metodo, campos),
                          Pedido(demo, *por_accion[deshacer][:1], deshacer,
                                 *por_accion[deshacer][1:])))
    tiempos = {p.nombre: ([], []) for p, _ in pares}
    tiempos.update({p.nombre: ([], []) for p, _, _ in con_clave})
    with tempfile.TemporaryDirectory(prefix="medir-acciones.") as carpeta:
        corredor = Corredor(carpeta)
        try:
            # One round untimed: the files and the database's pages are read
            # once, and every answer is checked before timing starts.
            for ronda in range(opciones.corridas + 1):
                for pedido, referencia in pares:
                    segundos_referencia, _, _ = corredor.correr(referencia)
                    segundos, _, _ = corredor.correr(pedido)
                    if ronda > 0:
                        tiempos[pedido.nombre][0].append(segundos)
                        tiempos[pedido.nombre][1].append(segundos_referencia)
                for pedido, referencia, deshacer in con_clave:
                    segundos_referencia, _, _ = corredor.correr(referencia)
                    segundos, _, _ = corredor.correr(pedido)
                    corredor.correr(deshacer)
                    if ronda > 0:
                        tiempos[pedido.nombre][0].append(segundos)
                        tiempos[pedido.nombre][1].append(segundos_referencia)
        except RuntimeError as e:
            print(f"medir_acciones: {e}", file=sys.stderr)
            return 1

    for pedido, referencia in pares:
        propios, de_referencia = tiempos[pedido.nombre]
        mediana = statistics.median(propios)
        mediana_referencia = statistics.median(de_referencia)
        razon = mediana / mediana_referencia
        objetivo = OBJETIVO_TRIVIAL if referencia.programa.endswith("trivial") else OBJETIVO_ACCION
        nombre_referencia = "trivial" if objetivo == OBJETIVO_TRIVIAL else "floor"
        cumple = "yes" if razon <= objetivo else "no"
        print(f"| action | {opciones.motor} | {pedido.nombre} | {ms(mediana)} | "
              f"{nombre_referencia} {ms(mediana_referencia)} | {razon:.2f} | "
              f"<= {objetivo} | {cumple} |")
    for pedido, _, _ in con_clave:
        propios, sin_clave = tiempos[pedido.nombre]
        razon = statistics.median(propios) / statistics.median(sin_clave)
        print(f"| key | {opciones.motor} | {pedido.nombre} (CGI) | "
              f"{ms(statistics.median(propios))} | without a key "
              f"{ms(statistics.median(sin_clave))} | {razon:.2f} | <= {OBJETIVO_CLAVE} | "
              f"{'yes' if razon <= OBJETIVO_CLAVE else 'no'} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
