#!/usr/bin/python3
"""How many scanning devices one server carries: a device simulation against the FastCGI demo.

Loads the demo warehouse into SQLite or into a throwaway PostgreSQL server of its own, adds the
capacity data (articles, reservations and receiving documents, devices CAP1..CAPn registered in
ZQM00001 with their documents assigned, and balanced stock movements until the ledger holds
--movimientos rows, more of them on the articles picked most), serves both programs as FastCGI
responders through lighttpd (scripts/demo-config.sh --fastcgi) with lighttpd, the responders and
the database server pinned to --cpus-servidor, and runs simulated devices on --cpus-cliente.

Each device scans, waits as a person does (exponentially distributed, --pausa seconds on
average, seeded) and scans again, working one document at a time: the document list, the lines
load, picks (or received lines) of the document's articles, now and then the undo of one or the
box's total, and the lines load again at the end. Devices are added in steps (--pasos); each
step is measured for --segundos after --calentamiento seconds, and the steps stop after the
first whose 99th percentile of a scan passes --limite-ms. Per step: devices, requests per
second, p50 and p99 of a scan, and the CPU per request of the responders, the database server
and lighttpd (from /proc/<pid>/stat before and after the window), how busy the simulation's
own cores were, and how much of the server's CPUs other work of the machine took meanwhile
(from /proc/stat: a step it disturbed is not a measure). At the end, the load's invariants on the database (tests/concurrencia/carga.py:
no location below zero, picks within the packing, the ledger conserved, and each device's stored
rows what its done answers said); any violation, or any answer out of place, fails the run.

    bench/capacidad.py [--motor sqlite|postgresql ...] [--pasos 250,500,...] [--rapido]
                       [--bin DIR] [--cpus-servidor 10,11] [--cpus-cliente 12-14]

--rapido: two small steps of a few seconds on a small ledger, unpinned unless told: a check
that the tool runs and the invariants hold (its figures mean nothing). With --rapido and
DEPOSITO_PG_PORT set, PostgreSQL is that server's (a database of its own there).

Exit status: 0 passed, 1 failed, 77 PostgreSQL asked for and no server could be started.
Traffic goes to 127.0.0.1 only; every server it starts is stopped and its files removed.
"""

import argparse
import asyncio
import datetime
import itertools
import math
import multiprocessing
import os
import platform
import queue
import random
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, "bench"))
sys.path.insert(0, os.path.join(RAIZ, "tests", "concurrencia"))
from generar_crecimiento import Escritor  # noqa: E402
import carga  # noqa: E402
from servidor_demo import BasePostgres, puerto_libre  # noqa: E402

SALTADA = 77

# The capacity data's codes, apart from the demo's and the growth benchmark's.
PRIMER_ARTICULO = 6000001
PRIMERA_RESERVA = 80000001
PRIMER_INGRESO = 81000001
PRIMER_DISPOSITIVO = 200000
PRIMER_STOCK = 70000001
PRIMER_MOVIMIENTO = 100000001
LINEAS_POR_DOCUMENTO = 10
DISPOSITIVOS_POR_RESERVA = 2  # each device has two reservations, each shared by two devices
DISPOSITIVOS_POR_INGRESO = 4
UBICACIONES = [f"{p}-{m:02d}" for p in "ABCD" for m in range(1, 13)] + ["PISO-01", "PISO-02"]
STOCK_POR_UBICACION = 1000000
PEDIDO_POR_LINEA = 1000
CAJAS_INGRESO = ["C-01", "C-02", "C-03"]

PERMITIDOS = {
    "lista": {0}, "carga": {0}, "total": {0},
    "pickeo": carga.ACCIONES["pickeo"][1], "deshacer": carga.ACCIONES["deshacer"][1],
    "ingreso": carga.ACCIONES["ingreso"][1], "borrado": carga.ACCIONES["borrado"][1],
}


def nombre_dispositivo(i):
    return f"CAP{i + 1}"


def articulo_de(rango):
    """The article of popularity rank `rango` (0 the most picked)."""
    return PRIMER_ARTICULO + rango


def ubicaciones_de(rango):
    """The two locations holding the article of rank `rango`."""
    return [UBICACIONES[(rango * 7) % len(UBICACIONES)],
            UBICACIONES[(rango * 7 + 23) % len(UBICACIONES)]]


class Datos:
    """What the simulation works on, the same for one seed and size: the lines of each
    reservation and receiving document, and each device's documents."""

    def __init__(self, dispositivos, articulos, semilla):
        self.articulos = articulos
        azar = random.Random(semilla)
        # Zipf's law: the article of rank r is picked (and moved) about 1/(r+1) as often as the
        # first, as fast and slow movers share a warehouse.
        pesos = [1.0 / (r + 1) for r in range(articulos)]
        acumulados = list(itertools.accumulate(pesos))
        self.reservas = math.ceil(dispositivos / DISPOSITIVOS_POR_RESERVA)
        self.ingresos = math.ceil(dispositivos / DISPOSITIVOS_POR_INGRESO)

        def lineas():
            elegidos = []
            while len(elegidos) < min(LINEAS_POR_DOCUMENTO, articulos):
                r = azar.choices(range(articulos), cum_weights=acumulados)[0]
                if r not in elegidos:
                    elegidos.append(r)
            return elegidos

        self.lineas_reserva = [lineas() for _ in range(self.reservas)]
        self.lineas_ingreso = [lineas() for _ in range(self.ingresos)]
        self.pesos = pesos

    def reservas_de(self, i):
        """The indexes of device i's two reservations."""
        return [i % self.reservas, (i + 1) % self.reservas]

    def ingreso_de(self, i):
        return i % self.ingresos


def escribir_datos(datos, dispositivos, salida):
    """The SQL of the capacity data, without the ledger's history."""
    e = Escritor(salida)
    salida.write("BEGIN;\n")
    for r in range(datos.articulos):
        articulo = articulo_de(r)
        e.fila("BELKO061", "codigo,codartclia,nombrea,barcode,cliente",
               (articulo, f"CAP-{r + 1:05d}", f"Articulo de capacidad {r + 1}", f"CAP{articulo}",
                "Distribuidora Norte S.A."))
        e.fila("ZQM00012", "codigo,categoria", (articulo, 1))
        for k, ubicacion in enumerate(ubicaciones_de(r)):
            e.fila("ZQM00014", "codigo,tipo,articulo,descripcion,cantidad,ubicacion,fecha,"
                   "tipo_oper,codigo_oper,dispositivo",
                   (PRIMER_STOCK + 2 * r + k, 1, articulo, f"CAP-{r + 1:05d}",
                    STOCK_POR_UBICACION, ubicacion, 20240520, 1, 7001, "PDA1"))
    for d, lineas in enumerate(datos.lineas_reserva):
        reserva = PRIMERA_RESERVA + d
        e.fila("BELKO085", "codigo,refcli,cliente,tipo,confirmada,fecha",
               (reserva, f"CAP-R{d + 1}", 1, 1, 0, 20240601))
        for orden, r in enumerate(lineas, 1):
            e.fila("BELKO064A", "desglose,orden,articulo,cantidad",
                   (reserva, orden, articulo_de(r), PEDIDO_POR_LINEA))
            e.fila("BELKO075", "id_salida,salida,desglose,orden,cantidad,movimiento,ano",
                   (reserva, 0, reserva, orden, PEDIDO_POR_LINEA, 1, 2024))
    for d, lineas in enumerate(datos.lineas_ingreso):
        ingreso = PRIMER_INGRESO + d
        e.fila("BELKO063A", "codigo,cliente,documento,fecha,observacion",
               (ingreso, "Distribuidora Norte S.A.", f"CAP-I{d + 1}", 20240601, ""))
        e.fila("ZQM00002", "codigo,estado", (ingreso, 3))
        for r in lineas:
            e.fila("ZQM00004", "codigo,articulo,prioridad,cantidad",
                   (ingreso, articulo_de(r), 1, PEDIDO_POR_LINEA))
    for i in range(dispositivos):
        codigo = PRIMER_DISPOSITIVO + i
        e.fila("ZQM00001", "codigo,nombre", (codigo, nombre_dispositivo(i)))
        for d in datos.reservas_de(i):
            e.fila("ZQM00009", "codigo,dispositivo,tipo_operativa",
                   (PRIMERA_RESERVA + d, codigo, 2))
        e.fila("ZQM00009", "codigo,dispositivo,tipo_operativa",
               (PRIMER_INGRESO + datos.ingreso_de(i), codigo, 1))
    e.terminar()
    salida.write("COMMIT;\n")


def escribir_historia(datos, movimientos, salida):
    """Balanced movements (in and out again, in pairs at one location, so no balance changes)
    that take the ledger to `movimientos` rows, shared by the articles as they are picked; one
    statement on both engines."""
    if movimientos <= 0:
        return
    total = sum(datos.pesos)
    cuentas = [2 * int(movimientos * p / total / 2) for p in datos.pesos]
    cuentas[0] += movimientos - sum(cuentas) - (movimientos - sum(cuentas)) % 2
    e = Escritor(salida)
    salida.write("BEGIN;\nCREATE TABLE capacidad_historia (articulo INTEGER, ubicacion "
                 "VARCHAR(50), desde INTEGER, n INTEGER);\n")
    desde = PRIMER_MOVIMIENTO
    for r, n in enumerate(cuentas):
        primera = 2 * (n // 4)
        for ubicacion, m in zip(ubicaciones_de(r), (primera, n - primera)):
            if m:
                e.fila("capacidad_historia", "articulo,ubicacion,desde,n",
                       (articulo_de(r), ubicacion, desde, m))
                desde += m
    e.terminar()
    salida.write(f"""CREATE TABLE capacidad_numeros (i INTEGER PRIMARY KEY);
INSERT INTO capacidad_numeros (i)
WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < {max(cuentas)} - 1)
SELECT i FROM s;
INSERT INTO ZQM00014 (codigo,tipo,articulo,descripcion,cantidad,ubicacion,
  fecha,tipo_oper,codigo_oper,dispositivo)
SELECT h.desde + s.i, 1 - 2 * (s.i % 2), h.articulo, 'historia', 1, h.ubicacion,
  20230101 + s.i % 28, 1 + s.i % 2, 10000000 + (h.desde + s.i) / 20, 'PDA1'
FROM capacidad_historia h JOIN capacidad_numeros s ON s.i < h.n;
DROP TABLE capacidad_historia;
DROP TABLE capacidad_numeros;
COMMIT;
""")


class BaseSqlite:
    """The SQLite database file, read through Python's sqlite3 and loaded through sqlite3."""

    def __init__(self, archivo):
        self.archivo = archivo
        subprocess.run([os.path.join(RAIZ, "scripts", "load-demo-sqlite.sh"), archivo],
                       check=True, stdout=subprocess.DEVNULL)

    def consultar(self, sql):
        with sqlite3.connect(self.archivo, timeout=60) as conexion:
            return conexion.execute(sql).fetchall()

    def cargar(self, archivo_sql):
        with open(archivo_sql, "rb") as entrada:
            subprocess.run(["sqlite3", "-bail", self.archivo], stdin=entrada, check=True,
                           stdout=subprocess.DEVNULL)

    def borrar(self):
        pass


class BasePg(BasePostgres):
    """The demo in a database of its own on a PostgreSQL server; files loaded with psql -f."""

    def cargar(self, archivo_sql):
        subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                        self.puerto, "-U", "postgres", "-d", self.nombre, "-f", archivo_sql],
                       check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, PGCONNECT_TIMEOUT="10"))


# --- The processes' CPU, from /proc ---------------------------------------------------------

TICKS = os.sysconf("SC_CLK_TCK")


def procesos():
    """{pid: (parent pid, CPU ticks of user and system)} of every process."""
    todos = {}
    for nombre in os.listdir("/proc"):
        if not nombre.isdigit():
            continue
        try:
            with open(f"/proc/{nombre}/stat", encoding="ascii", errors="replace") as f:
                campos = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        todos[int(nombre)] = (int(campos[1]), int(campos[11]) + int(campos[12]))
    return todos


def descendientes(todos, raiz):
    """`raiz` and every process under it."""
    hijos = {}
    for pid, (padre, _) in todos.items():
        hijos.setdefault(padre, []).append(pid)
    vistos, pendientes = set(), [raiz]
    while pendientes:
        pid = pendientes.pop()
        if pid in todos and pid not in vistos:
            vistos.add(pid)
            pendientes.extend(hijos.get(pid, []))
    return vistos


def muestra_cpu(grupos):
    """{group: {pid: ticks}}; `grupos` gives each group's root processes and whether the roots
    themselves count."""
    todos = procesos()
    resultado = {}
    for grupo, (raices, con_raiz) in grupos.items():
        pids = set()
        for raiz in raices:
            pids |= descendientes(todos, raiz) if con_raiz else \
                descendientes(todos, raiz) - {raiz}
        resultado[grupo] = {pid: todos[pid][1] for pid in pids}
    return resultado


def ocupadas(lista):
    """The busy seconds so far (all but idle and waiting for the disk) of the CPUs of `lista`,
    summed, from /proc/stat."""
    total = 0
    with open("/proc/stat", encoding="ascii") as f:
        for linea in f:
            campos = linea.split()
            if campos[0][:3] == "cpu" and campos[0][3:].isdigit() and int(campos[0][3:]) in lista:
                valores = [int(v) for v in campos[1:8]]  # user nice system idle iowait irq softirq
                total += sum(valores) - valores[3] - valores[4]
    return total / TICKS


def segundos_cpu(antes, despues):
    """CPU seconds each group used between two samples (a process that started in between
    counts whole)."""
    return {grupo: sum(t - antes[grupo].get(pid, 0) for pid, t in despues[grupo].items()) / TICKS
            for grupo in despues}


# --- The devices: one asyncio loop per simulation process, raw HTTP/1.1 -------------------------

class Conexiones:
    """Kept HTTP/1.1 connections to lighttpd, at most `maximo` at once: a device that scans
    takes a free one (or opens one) and gives it back after the answer."""

    def __init__(self, puerto, maximo):
        self.puerto = puerto
        self.libres = []
        self.turnos = asyncio.Semaphore(maximo)

    async def abrir(self):
        lector, escritor = await asyncio.open_connection("127.0.0.1", self.puerto)
        escritor.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return lector, escritor

    @staticmethod
    async def intercambiar(conexion, pedido):
        """(status, body, whether the server closes the connection)."""
        lector, escritor = conexion
        escritor.write(pedido)
        cabecera = await lector.readuntil(b"\r\n\r\n")
        lineas = cabecera.decode("latin-1").split("\r\n")
        estado = int(lineas[0].split()[1])
        campos = {}
        for linea in lineas[1:]:
            if ":" in linea:
                clave, valor = linea.split(":", 1)
                campos[clave.strip().lower()] = valor.strip().lower()
        if "content-length" in campos:
            cuerpo = await lector.readexactly(int(campos["content-length"]))
        elif campos.get("transfer-encoding") == "chunked":
            trozos = []
            while True:
                tamano = int((await lector.readuntil(b"\r\n")).split(b";")[0], 16)
                if tamano == 0:
                    await lector.readuntil(b"\r\n")
                    break
                trozos.append((await lector.readexactly(tamano + 2))[:-2])
            cuerpo = b"".join(trozos)
        else:
            return estado, await lector.read(), True
        return estado, cuerpo, campos.get("connection") == "close"

    async def pedir(self, pedido):
        async with self.turnos:
            for intento in range(2):
                conexion = self.libres.pop() if self.libres else None
                guardada = conexion is not None
                if conexion is None:
                    conexion = await self.abrir()
                try:
                    estado, cuerpo, cierra = await self.intercambiar(conexion, pedido)
                except (asyncio.IncompleteReadError, ConnectionError) as e:
                    conexion[1].close()
                    # A kept connection the server closed before it read the request: sent
                    # again on a new one (nothing of it ran). Anything else is a failure.
                    nada = not isinstance(e, asyncio.IncompleteReadError) or not e.partial
                    if guardada and nada and intento == 0:
                        continue
                    raise
                if cierra:
                    conexion[1].close()
                else:
                    self.libres.append(conexion)
                return estado, cuerpo
        raise AssertionError("not reached")


def pedido_http(metodo, ruta, campos, dispositivo):
    cuerpo = urllib.parse.urlencode(campos).encode("cp1252") if campos else b""
    if metodo == "GET" and cuerpo:
        ruta, cuerpo = ruta + "?" + cuerpo.decode("ascii"), b""
    cabeceras = [f"{metodo} {ruta} HTTP/1.1", "Host: 127.0.0.1",
                 f"Cookie: dispositivo={dispositivo}"]
    if metodo == "POST":
        cabeceras += ["Content-Type: application/x-www-form-urlencoded",
                      f"Content-Length: {len(cuerpo)}"]
    return ("\r\n".join(cabeceras) + "\r\n\r\n").encode("ascii") + cuerpo


class Simulacion:
    """The devices of one simulation process: their scans, the answers' tally per measured
    window, and each device's stored quantities as its done answers say."""

    def __init__(self, plan, indice, cola, alto):
        self.plan = plan
        self.indice = indice
        self.cola = cola
        self.alto_global = alto
        self.alto = False
        self.datos = Datos(plan["max_dispositivos"], plan["articulos"], plan["semilla"])
        self.conexiones = None
        self.ventanas = plan["ventanas"]
        self.latencias = [[] for _ in self.ventanas]
        self.en_curso = [{} for _ in self.ventanas]
        self.por_codigo = {}
        self.fuera_de_lugar = []
        self.modelo = {}
        self.peticiones = 0
        self.en_vuelo = 0

    def ventana_de(self, inicio):
        for k, (desde, hasta) in enumerate(self.ventanas):
            if desde <= inicio < hasta:
                return k
        return None

    async def escanear(self, i, accion, metodo, ruta, campos):
        """One scan of device i: the answer's JSON when it was well-formed, else None."""
        nombre = nombre_dispositivo(i)
        pedido = pedido_http(metodo, ruta, campos, nombre)
        inicio = time.monotonic()
        k = self.ventana_de(inicio)
        marca = object()
        if k is not None:
            self.en_curso[k][marca] = (inicio, accion)
        self.peticiones += 1
        self.en_vuelo += 1
        try:
            estado, cuerpo = await asyncio.wait_for(self.conexiones.pedir(pedido),
                                                    carga.ESPERA_RESPUESTA)
        except (OSError, asyncio.IncompleteReadError, asyncio.TimeoutError) as e:
            self.anotar(accion, "sin respuesta", f"{nombre} {ruta}: no answer ({e!r})")
            return None
        finally:
            self.en_vuelo -= 1
            if k is not None:
                del self.en_curso[k][marca]
        if k is not None:
            self.latencias[k].append((time.monotonic() - inicio, accion))
        try:
            respuesta = carga.revisar_respuesta(estado, cuerpo, PERMITIDOS[accion], False)
        except ValueError as e:
            self.anotar(accion, "mal", f"{nombre} {ruta} {campos}: {e}")
            return None
        self.anotar(accion, respuesta["codigo"])
        return respuesta

    def anotar(self, accion, codigo, problema=None):
        clave = f"{accion}:{codigo}"
        self.por_codigo[clave] = self.por_codigo.get(clave, 0) + 1
        if problema:
            self.fuera_de_lugar.append(problema)

    def guardado(self, i, accion, campos, respuesta):
        """What a done save or undo leaves stored by device i (carga.py's model, for documents
        in the picking state)."""
        modelo = self.modelo.setdefault(nombre_dispositivo(i), {})
        documento, articulo = campos["codigo"], campos["articuloCodigo"]
        if accion in ("pickeo", "ingreso"):
            clave = carga.clave_guardado(accion, documento, respuesta["documentoEstado"],
                                         articulo, campos["caja"])
            modelo[clave] = modelo.get(clave, 0.0) + campos["cantidad"]
            return
        tabla = "pickeo" if accion == "deshacer" else "ingreso"
        for clave in list(modelo):
            if clave[:4] != (tabla, documento, 3, articulo):
                continue
            if tabla == "ingreso" and clave[4] != campos["caja"]:
                continue
            del modelo[clave]

    async def pausa(self, azar):
        await asyncio.sleep(azar.expovariate(1.0 / self.plan["pausa"]))
        return not self.alto

    async def dispositivo(self, i, comienzo):
        azar = random.Random(self.plan["semilla"] * 1000003 + i)
        await asyncio.sleep(max(0.0, comienzo - time.monotonic()))
        if self.alto:
            return
        datos = self.datos
        caja = f"CARRO-{i % 100:02d}"
        primera = True
        while await self.pausa(azar):
            if azar.random() < 0.6:
                documento = datos.reservas_de(i)[azar.randrange(2)]
                codigo = PRIMERA_RESERVA + documento
                lineas = datos.lineas_reserva[documento]
                lista = ("lista", "GET", "/reservas/reservaCargoDocumentos", None)
                cargo = ("carga", "POST", "/reservas/cargo",
                         {"codigo": codigo, "orderBy": "ubicacion", "todos": "S"})
                total = ("total", "GET", "/reservas/getCantidadDeArticulosEnCaja",
                         {"codigo": codigo, "caja": caja})

                def guardar(r):
                    return ("pickeo", "POST", "/reservas/resSalvoLineaPickeo",
                            {"codigo": codigo, "articuloCodigo": articulo_de(r),
                             "cantidad": azar.choice([1, 1, 1, 2, 3]), "caja": caja,
                             "ubicacion": azar.choice(ubicaciones_de(r)), "cliente": 1})

                def deshacer(r):
                    return ("deshacer", "POST", "/reservas/borrar_pickeos",
                            {"codigo": codigo, "articuloCodigo": articulo_de(r), "caja": caja})
            else:
                documento = datos.ingreso_de(i)
                codigo = PRIMER_INGRESO + documento
                lineas = datos.lineas_ingreso[documento]
                caja_ingreso = azar.choice(CAJAS_INGRESO)
                lista = ("lista", "GET", "/ingresos/cargoDocumentos", None)
                cargo = ("carga", "POST", "/ingresos/cargo",
                         {"codigo": codigo, "caja": caja_ingreso, "orderBy": "orden"})
                total = ("total", "GET", "/ingresos/getCantidadDeArticulosEnCaja",
                         {"codigo": codigo, "caja": caja_ingreso})

                def guardar(r):
                    ubicacion = azar.choice(["", "", ubicaciones_de(r)[0]])
                    return ("ingreso", "POST", "/ingresos/salvoLinea",
                            {"codigo": codigo, "articuloCodigo": articulo_de(r),
                             "cantidad": azar.choice([1, 2, 5, 12]), "unidades": 1,
                             "caja": caja_ingreso, "ubicacion": ubicacion,
                             "categoria": "CAT-SECO", "daniada": 0, "cliente": 1})

                def deshacer(r):
                    return ("borrado", "POST", "/ingresos/borro_linea",
                            {"codigo": codigo, "articuloCodigo": articulo_de(r),
                             "caja": caja_ingreso})
            escaneos = [lista, cargo]
            for _ in range(azar.randint(4, 12)):
                r = azar.choice(lineas)
                escaneos.append(guardar(r))
                suerte = azar.random()
                if suerte < 0.08:
                    escaneos.append(deshacer(r))
                elif suerte < 0.2:
                    escaneos.append(total)
            escaneos.append(cargo)
            if primera:
                # A device added to a step starts somewhere in its first document, as the
                # devices already at work are, not all of them at the document list at once.
                escaneos = escaneos[azar.randrange(len(escaneos)):]
                primera = False
            for n, (accion, metodo, ruta, campos) in enumerate(escaneos):
                if n and not await self.pausa(azar):
                    return
                respuesta = await self.escanear(i, accion, metodo, ruta, campos)
                if respuesta is not None and respuesta["codigo"] == 0 and \
                        accion in ("pickeo", "ingreso", "deshacer", "borrado"):
                    self.guardado(i, accion, campos, respuesta)

    async def vigilar(self):
        while not self.alto:
            if self.alto_global.is_set():
                self.alto = True
            await asyncio.sleep(0.1)

    async def informar(self):
        """Each window's latencies, some time after it ends (a scan still waiting counts with
        its wait so far)."""
        for k, (_, hasta) in enumerate(self.ventanas):
            while not self.alto and time.monotonic() < hasta + self.plan["margen"]:
                await asyncio.sleep(0.1)
            if self.alto:
                return
            ahora = time.monotonic()
            esperando = [(ahora - inicio, accion) for inicio, accion in self.en_curso[k].values()]
            self.cola.put(("ventana", self.indice, k, self.latencias[k] + esperando))
            self.latencias[k] = []
            if self.alto:
                return

    async def correr(self):
        plan = self.plan
        self.conexiones = Conexiones(plan["puerto"], plan["conexiones"])
        tareas = [asyncio.create_task(self.vigilar()), asyncio.create_task(self.informar())]
        dispositivos = []
        for i in range(self.indice, plan["max_dispositivos"], plan["procesos"]):
            k = next(k for k, n in enumerate(plan["pasos"]) if i < n)
            dispositivos.append(asyncio.create_task(self.dispositivo(i, plan["comienzos"][k])))
        await tareas[1]
        self.alto = True
        await tareas[0]
        # No device sends another scan now: once the scans under way are answered, the devices
        # still waiting (a person's pause, or a later step's start) are let go.
        while self.en_vuelo:
            await asyncio.sleep(0.05)
        for tarea in dispositivos:
            tarea.cancel()
        await asyncio.gather(*dispositivos, return_exceptions=True)
        self.cola.put(("fin", self.indice, self.modelo, self.por_codigo, self.fuera_de_lugar,
                       self.peticiones))


def simular(plan, indice, cola, alto):
    cpus = plan["cpus_cliente"]
    if cpus:
        os.sched_setaffinity(0, {cpus[indice % len(cpus)]})
    try:
        asyncio.run(Simulacion(plan, indice, cola, alto).correr())
    except BaseException as e:  # a simulation process that fails must not pass unseen
        cola.put(("error", indice, repr(e)))
        raise


# --- One engine's run -----------------------------------------------------------------------

def cpus(texto):
    """'10,11' or '12-14' as a sorted list of CPU numbers."""
    if not texto:
        return []
    lista = set()
    for parte in texto.split(","):
        desde, _, hasta = parte.partition("-")
        lista.update(range(int(desde), int(hasta or desde) + 1))
    return sorted(lista)


def percentil(valores, p):
    if not valores:
        return float("nan")
    ordenados = sorted(valores)
    return ordenados[min(len(ordenados) - 1, int(math.ceil(p / 100.0 * len(ordenados))) - 1)]


class Corrida:
    """One engine: its database, lighttpd with the responders, the simulation, the table."""

    def __init__(self, motor, opciones, trabajo):
        self.motor = motor
        self.o = opciones
        self.trabajo = os.path.join(trabajo, motor)
        os.makedirs(self.trabajo)
        self.pg_carpeta = None
        self.postmaster = None
        self.lighttpd = None
        self.base = None
        self.movimientos = 0
        self.capacidad = None

    def fijar(self, orden):
        return (["taskset", "-c", ",".join(map(str, self.o.cpus_servidor))] + orden
                if self.o.cpus_servidor else orden)

    def preparar_base(self, dispositivos):
        if self.motor == carga.SQLITE:
            self.base = BaseSqlite(os.path.join(self.trabajo, "deposito.db"))
            url = self.base.archivo
        else:
            puerto = os.environ.get("DEPOSITO_PG_PORT") if self.o.rapido else None
            if not puerto:
                self.pg_carpeta = os.path.join(self.trabajo, "pg")
                arranque = subprocess.run(
                    self.fijar([os.path.join(RAIZ, "scripts", "pg-test-server.sh"), "start",
                                self.pg_carpeta]), capture_output=True, text=True)
                if arranque.returncode != 0:
                    self.pg_carpeta = None
                    raise SinServidor(arranque.stderr.strip().splitlines()[-1:])
                puerto = arranque.stdout.split()[-1]
                with open(os.path.join(self.pg_carpeta, "data", "postmaster.pid")) as f:
                    self.postmaster = int(f.readline())
            # The run's own server may hold the demo ready to copy.
            plantilla = os.environ.get("DEPOSITO_PG_PLANTILLA") if self.pg_carpeta is None else None
            self.base = BasePg(puerto, plantilla)
            url = f"postgresql://postgres@127.0.0.1:{puerto}/{self.base.nombre}"
        datos = Datos(dispositivos, self.o.articulos, self.o.semilla)
        archivo = os.path.join(self.trabajo, "capacidad.sql")
        with open(archivo, "w", encoding="utf-8") as salida:
            escribir_datos(datos, dispositivos, salida)
        self.base.cargar(archivo)
        (filas,), = self.base.consultar("SELECT COUNT(*) FROM ZQM00014")
        with open(archivo, "w", encoding="utf-8") as salida:
            escribir_historia(datos, self.o.movimientos - int(filas), salida)
        self.base.cargar(archivo)
        if self.motor == carga.POSTGRESQL:
            self.base.ejecutar("VACUUM ANALYZE")
        (self.movimientos,), = self.base.consultar("SELECT COUNT(*) FROM ZQM00014")
        return url

    def servir(self, url):
        carpeta = os.path.join(self.trabajo, "demo")
        entorno = dict(os.environ, DEPOSITO_DEMO_PROCESOS=str(self.o.procesos))
        for _ in range(5):
            self.puerto = puerto_libre()
            subprocess.run([os.path.join(RAIZ, "scripts", "demo-config.sh"), "--fastcgi", carpeta,
                            str(self.puerto), url, self.o.bin], check=True, env=entorno)
            # Thousands of devices on kept connections: no limit of lighttpd's on a kept
            # connection's requests or idle time cuts them during a step.
            with open(os.path.join(carpeta, "lighttpd.conf"), "a", encoding="utf-8") as f:
                f.write("server.max-keep-alive-requests = 1000000\n"
                        "server.max-keep-alive-idle = 600\n"
                        "server.max-fds = 16384\nserver.max-connections = 8192\n")
            self.lighttpd = subprocess.Popen(
                self.fijar(["lighttpd", "-D", "-f", os.path.join(carpeta, "lighttpd.conf")]))
            if self.esperar():
                return
            self.detener_web()
        raise RuntimeError("lighttpd did not start")

    def esperar(self):
        for _ in range(200):
            if self.lighttpd.poll() is not None:
                return False
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{self.puerto}/", timeout=2):
                    return True
            except OSError:
                time.sleep(0.1)
        return False

    def detener_web(self):
        if self.lighttpd and self.lighttpd.poll() is None:
            self.lighttpd.terminate()
            self.lighttpd.wait(timeout=30)
        self.lighttpd = None

    def terminar(self):
        self.detener_web()
        if self.base is not None and self.pg_carpeta is None:
            try:
                self.base.borrar()
            except subprocess.SubprocessError:
                pass
        if self.pg_carpeta:
            subprocess.run([os.path.join(RAIZ, "scripts", "pg-test-server.sh"), "stop",
                            self.pg_carpeta], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    def correr(self):
        o = self.o
        maximo = o.pasos[-1]
        print(f"capacidad: {self.motor}: loading {maximo} devices and the ledger...",
              file=sys.stderr, flush=True)
        url = self.preparar_base(maximo)
        inicial = carga.stock_inicial(self.base)
        self.servir(url)
        # Each process of the simulation on a core of its own; the windows on one clock.
        procesos = max(1, len(o.cpus_cliente) or o.procesos_cliente)
        t0 = time.monotonic() + 2.0
        comienzos, ventanas = [], []
        for _ in o.pasos:
            comienzos.append(t0)
            ventanas.append((t0 + o.calentamiento, t0 + o.calentamiento + o.segundos))
            t0 += o.calentamiento + o.segundos
        plan = {"puerto": self.puerto, "pasos": o.pasos, "max_dispositivos": maximo,
                "articulos": o.articulos, "semilla": o.semilla, "pausa": o.pausa,
                "comienzos": comienzos, "ventanas": ventanas, "margen": 1.0,
                "procesos": procesos, "conexiones": max(1, o.conexiones // procesos),
                "cpus_cliente": o.cpus_cliente}
        contexto = multiprocessing.get_context("fork")
        cola, alto = contexto.Queue(), contexto.Event()
        hijos = [contexto.Process(target=simular, args=(plan, n, cola, alto))
                 for n in range(procesos)]
        for hijo in hijos:
            hijo.start()
        grupos = {"responders": ([self.lighttpd.pid], False), "lighttpd": ([self.lighttpd.pid],
                  True), "database": ([self.postmaster] if self.postmaster else [], True),
                  "client": ([h.pid for h in hijos], True)}
        filas, errores, pendientes = [], [], {}
        try:
            for k, n in enumerate(o.pasos):
                desde, hasta = ventanas[k]
                time.sleep(max(0.0, desde - time.monotonic()))
                antes, ocupadas_antes = muestra_cpu(grupos), ocupadas(o.cpus_servidor)
                time.sleep(max(0.0, hasta - time.monotonic()))
                despues, ocupadas_despues = muestra_cpu(grupos), ocupadas(o.cpus_servidor)
                latencias = self.ventana(cola, errores, k, len(hijos), pendientes)
                if errores:
                    break
                cpu = segundos_cpu(antes, despues)
                # What else ran on the server's CPUs meanwhile (other work of the machine).
                cpu["other"] = ocupadas_despues - ocupadas_antes - cpu["lighttpd"] - cpu["database"]
                cpu["lighttpd"] -= cpu["responders"]
                fila = self.fila(n, latencias, cpu, len(o.cpus_cliente or [1]) * o.segundos)
                filas.append(fila)
                print(fila["texto"], flush=True)
                if fila["p99"] > o.limite_ms:
                    break
        finally:
            alto.set()
        finales = []
        for _ in hijos:
            mensaje = self.recibir(cola, errores, ("fin",), 2 * carga.ESPERA_RESPUESTA)
            if mensaje is not None:
                finales.append(mensaje)
        for hijo in hijos:
            hijo.join(30)
        if len(finales) != len(hijos):
            errores.append(f"{len(hijos) - len(finales)} simulation processes did not end")
        return self.revisar(inicial, finales, errores, filas)

    def ventana(self, cola, errores, k, procesos, pendientes):
        """The latencies of window k from every simulation process (a report of a later window
        that comes first is kept in `pendientes`)."""
        while len(pendientes.get(k, [])) < procesos:
            mensaje = self.recibir(cola, errores)
            if mensaje is None:
                return []
            pendientes.setdefault(mensaje[2], []).append(mensaje[3])
        return [latencia for lista in pendientes.pop(k) for latencia in lista]

    @staticmethod
    def recibir(cola, errores, tipos=("ventana",), espera=None):
        """The next message of one of `tipos` from the simulation (an error is noted)."""
        try:
            while True:
                mensaje = cola.get(timeout=espera or 3 * carga.ESPERA_RESPUESTA)
                if mensaje[0] == "error":
                    errores.append(f"simulation process {mensaje[1]}: {mensaje[2]}")
                    return None
                if mensaje[0] in tipos:
                    return mensaje
        except queue.Empty:
            errores.append("the simulation did not report in time")
            return None

    def fila(self, dispositivos, escaneos, cpu, segundos_cliente):
        """The table's row of a step from its scans' (latency, action) and the CPU seconds of
        each group; the p99 of each action goes to the standard error."""
        o = self.o
        latencias = [latencia for latencia, _ in escaneos]
        por_accion = {}
        for latencia, accion in escaneos:
            por_accion.setdefault(accion, []).append(latencia)
        print(f"  {self.motor}, {dispositivos} devices, p99 by scan: " +
              ", ".join(f"{a} {percentil(v, 99) * 1000:.1f} ms ({len(v)})"
                        for a, v in sorted(por_accion.items())), file=sys.stderr)
        peticiones = len(latencias)
        por_segundo = peticiones / o.segundos
        p50 = percentil(latencias, 50) * 1000
        p99 = percentil(latencias, 99) * 1000

        def por_peticion(grupo):
            if grupo == "database" and not self.postmaster:
                return "-"
            return f"{cpu[grupo] * 1000 / peticiones:.2f}" if peticiones else "-"

        otras = (f"{max(0.0, 100 * cpu['other'] / (o.segundos * len(o.cpus_servidor))):.0f} %"
                 if o.cpus_servidor else "-")
        texto = (f"| {self.motor} | {dispositivos} | {por_segundo:.1f} | {p50:.1f} | {p99:.1f} | "
                 f"{por_peticion('responders')} | {por_peticion('database')} | "
                 f"{por_peticion('lighttpd')} | {100 * cpu['client'] / segundos_cliente:.0f} % | "
                 f"{otras} |")
        return {"dispositivos": dispositivos, "p99": p99, "texto": texto}

    def revisar(self, inicial, finales, errores, filas):
        modelo, por_codigo, fuera, peticiones = {}, {}, [], 0
        for _, _, m, codigos, problemas, enviadas in finales:
            modelo.update(m)
            for clave, valor in codigos.items():
                por_codigo[clave] = por_codigo.get(clave, 0) + valor
            fuera += problemas
            peticiones += enviadas
        dentro = [f["dispositivos"] for f in filas if f["p99"] <= self.o.limite_ms]
        self.capacidad = max(dentro) if dentro else 0
        print(f"capacidad: {self.motor}: ledger {self.movimientos} movements at the start; "
              f"{self.capacidad} devices with p99 within {self.o.limite_ms:g} ms",
              file=sys.stderr)
        print(f"  {peticiones} requests; answers by action and code: " +
              ", ".join(f"{k} {v}" for k, v in sorted(por_codigo.items())), file=sys.stderr)
        for problema in fuera[:20]:
            print(f"  OUT OF PLACE {problema}", file=sys.stderr)
        revisiones = carga.revisar_invariantes(self.base, inicial)
        revisiones.append(("lo guardado no es lo respondido",)
                          + revisar_guardado(self.base, modelo))
        for nombre, filas_revisadas, violaciones in revisiones:
            print(f"  {nombre}: {filas_revisadas} rows checked, {violaciones} violations",
                  file=sys.stderr)
        for error in errores:
            print(f"  ERROR {error}", file=sys.stderr)
        return sum(v for _, _, v in revisiones) + len(fuera) + len(errores) == 0


GUARDADO = f"""
SELECT 'pickeo', dispositivo, codigo, estado, articulo, caja, SUM(cantidad) FROM ZQM00006
WHERE codigo >= {PRIMERA_RESERVA} AND codigo < {PRIMER_INGRESO} AND cantidad IS NOT NULL
GROUP BY dispositivo, codigo, estado, articulo, caja
UNION ALL
SELECT 'ingreso', dispositivo, codigo, estado, articulo, caja, SUM(cantidad) FROM ZQM00003
WHERE codigo >= {PRIMER_INGRESO} AND codigo < {PRIMER_INGRESO + 1000000}
  AND cantidad IS NOT NULL
GROUP BY dispositivo, codigo, estado, articulo, caja"""


def revisar_guardado(base, modelo):
    """(rows checked, violations): each device's stored quantities on the capacity documents
    against what its done answers said."""
    guardado = {}
    for tabla, dispositivo, documento, estado, articulo, caja, cantidad in base.consultar(GUARDADO):
        clave = carga.clave_guardado(tabla, documento, estado, articulo, caja)
        propio = guardado.setdefault(dispositivo, {})
        propio[clave] = propio.get(clave, 0.0) + float(cantidad)
    filas = violaciones = 0
    for dispositivo in set(modelo) | set(guardado):
        esperado, real = modelo.get(dispositivo, {}), guardado.get(dispositivo, {})
        for clave in set(esperado) | set(real):
            filas += 1
            if abs(esperado.get(clave, 0.0) - real.get(clave, 0.0)) > 0.005:
                violaciones += 1
                if violaciones <= 20:
                    print(f"  {dispositivo} {clave}: answered {esperado.get(clave, 0.0):.2f}, "
                          f"stored {real.get(clave, 0.0):.2f}", file=sys.stderr)
    return filas, violaciones


class SinServidor(Exception):
    pass


def modelo_cpu():
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        for linea in f:
            if linea.startswith("model name"):
                return linea.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    a.add_argument("--motor", action="append", choices=[carga.SQLITE, carga.POSTGRESQL],
                   help="the database (both when not given; may be repeated)")
    a.add_argument("--pasos", default="100,250,500,750,1000,1500,2000,3000,4000,5000,6000,8000",
                   help="numbers of devices, one step each, in order")
    a.add_argument("--segundos", type=float, default=20.0, help="measured seconds of a step")
    a.add_argument("--calentamiento", type=float, default=5.0,
                   help="seconds of each step before it is measured")
    a.add_argument("--pausa", type=float, default=3.0, help="a person's mean seconds per scan")
    a.add_argument("--limite-ms", type=float, default=100.0,
                   help="the steps stop after the first whose p99 passes this")
    a.add_argument("--movimientos", type=int, default=1000000, help="ledger rows at the start")
    a.add_argument("--articulos", type=int, default=2000, help="articles of the documents")
    a.add_argument("--procesos", type=int, default=2, help="FastCGI processes of each program")
    a.add_argument("--conexiones", type=int, default=768,
                   help="kept connections of the simulation to lighttpd, at most")
    a.add_argument("--cpus-servidor", type=cpus, default=None,
                   help="CPUs of lighttpd, the responders and the database server (e.g. 10,11)")
    a.add_argument("--cpus-cliente", type=cpus, default=None,
                   help="CPUs of the simulation, one process on each (e.g. 12-14)")
    a.add_argument("--semilla", type=int, default=1, help="seed of the data and the devices")
    a.add_argument("--bin", default=None, help="the built programs (build-bench/bin, build/bin)")
    a.add_argument("--rapido", action="store_true",
                   help="two small steps of a few seconds on a small ledger: a check that it runs")
    o = a.parse_args()
    o.motor = o.motor or [carga.SQLITE, carga.POSTGRESQL]
    if o.rapido:
        o.pasos, o.segundos, o.calentamiento, o.pausa = "10,20", 2.0, 0.5, 0.3
        o.movimientos, o.articulos, o.conexiones = 5000, 50, 16
    o.pasos = sorted(int(p) for p in o.pasos.split(","))
    disponibles = sorted(os.sched_getaffinity(0))
    if o.cpus_servidor is None:
        o.cpus_servidor = [] if o.rapido or len(disponibles) < 5 else disponibles[:2]
    if o.cpus_cliente is None:
        o.cpus_cliente = [] if o.rapido or len(disponibles) < 5 else disponibles[2:5]
    o.procesos_cliente = 1
    if o.bin is None:
        o.bin = next((d for d in (os.path.join(RAIZ, "build-bench", "bin"),
                                  os.path.join(RAIZ, "build", "bin"))
                      if os.path.exists(os.path.join(d, "reservas"))), None)
        if o.bin is None:
            print("capacidad: no built programs: give --bin DIR", file=sys.stderr)
            return 2
    o.bin = os.path.abspath(o.bin)

    print(f"Capacity, {datetime.date.today().isoformat()}, {os.cpu_count()} CPUs "
          f"({modelo_cpu()}); server on CPUs {o.cpus_servidor or 'any'}, simulation on CPUs "
          f"{o.cpus_cliente or 'any'}; {o.procesos} FastCGI processes of each program; "
          f"{o.pausa:g} s per scan on average; ledger at {o.movimientos} movements\n")
    print("| database | devices | requests/s | p50 ms | p99 ms | responders CPU ms/req | "
          "database server CPU ms/req | lighttpd CPU ms/req | simulation CPU | "
          "other work on the server's CPUs |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|", flush=True)
    trabajo = tempfile.mkdtemp(prefix="deposito-capacidad.")
    os.chmod(trabajo, 0o755)  # the PostgreSQL server's user must reach its folder
    bien, saltadas, resumen = True, 0, []
    try:
        for motor in o.motor:
            corrida = Corrida(motor, o, trabajo)
            try:
                bien = corrida.correr() and bien
                resumen.append(f"{motor}: {corrida.capacidad} devices with the 99th percentile "
                               f"of a scan within {o.limite_ms:g} ms (ledger at "
                               f"{corrida.movimientos} movements)")
            except SinServidor as e:
                print(f"capacidad: no PostgreSQL server could be started {e}", file=sys.stderr)
                saltadas += 1
            finally:
                corrida.terminar()
    finally:
        shutil.rmtree(trabajo, ignore_errors=True)
    print("\n" + "\n".join(resumen))
    if not bien:
        print("capacidad: FAILED", file=sys.stderr)
        return 1
    return SALTADA if saltadas == len(o.motor) else 0


if __name__ == "__main__":
    sys.exit(main())
