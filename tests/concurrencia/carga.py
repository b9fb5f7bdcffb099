#!/usr/bin/python3
"""Devices at once on shared documents, then the warehouse's invariants.

Serves the demo warehouse through lighttpd (SQLite, PostgreSQL on the server
of DEPOSITO_PG_PORT or MariaDB on that of DEPOSITO_MARIADB_PORT), registers the devices, and lets each device, a
thread of its own, send a bounded random mix of picks, undone picks,
received lines and deleted received lines on a few shared reservations,
receiving documents, articles and locations. Every answer must be the JSON
of its action with the error members and a code the action may answer (or,
under injected faults, the status-500 page); none may say "database is
locked". Then each invariant is computed by SQL on the database and printed
with the rows it checked and the violations it found; any violation, or any
answer out of place, fails the run.

    tests/concurrencia/carga.py [--motor sqlite|postgresql|mariadb] [--dispositivos N]
                                [--peticiones N] [--semilla N] [--duracion S]
                                [--reintentos FRACCION]

Every save and removal carries an Idempotency-Key of its own. With
--reintentos (0.2 by default), that share of them is first sent and dropped by
the device (the connection closed before the answer is read: at once, or once
its first byte has arrived) and then sent again with the same key, to the next
front-end; one answered error 400 or the status-500 page (it may have met the
dropped copy still running) is sent again with its key too, at most 3 times.
The stored rows must still be exactly what the answered requests meant, not
one more.

Exit status: 0 passed, 1 failed, 77 skipped (a database server the run does
not have). Environment: DEPOSITO_BIN_DIR (the built programs),
DEPOSITO_PG_PORT and DEPOSITO_PG_PLANTILLA (PostgreSQL), DEPOSITO_MARIADB_PORT
and DEPOSITO_MARIADB_PLANTILLA (MariaDB), DEPOSITO_CIFRAS (folder of the
figures).
"""

import argparse
import json
import os
import random
import socket
import sys
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from servidor_demo import MARIADB, POSTGRESQL, SQLITE, ServidorDemo  # noqa: E402

SALTADA = 77

# The shared work: reservations with the articles of their packing that the
# devices pick (40001 and 40004 start without a picking header, 40003 is
# counted per box), and receiving documents with articles of their lists.
RESERVAS = {
    40001: [1012, 1056, 1007, 1044],
    40002: [1020, 1040, 1008, 1026],
    40003: [2024, 2002],
    40004: [3008, 3002],
}
INGRESOS = {
    7101: [1081, 1082, 1083],
    7102: [1001, 1002, 1005],
    7105: [3060, 3061, 3062],
}
# Reservation 40003 is counted per box (state 4): its picks and undos go
# by box; in state 3 a device's undo takes every box.
ESTADO_EMPAQUE = 4
DOCUMENTOS_EN_EMPAQUE = {40003}
CAJAS_PICKEO = ["CARRO-01", "CARRO-02", "CAJA-001", "CAJA-002"]
CAJAS_INGRESO = ["C-01", "C-02", "C-03"]
UBICACIONES_INGRESO = ["", "", "A-01", "B-04"]

# What each action is and the error codes its checks may answer on a working
# database (0: done).
ACCIONES = {
    "pickeo": ("reservas/resSalvoLineaPickeo", {0, 4, 6, 7, 8, 15}),
    "deshacer": ("reservas/borrar_pickeos", {0, 4}),
    "ingreso": ("ingresos/salvoLinea", {0, 4, 7, 11, 15, 20, 21}),
    "borrado": ("ingresos/borro_linea", {0, 4}),
}
MEZCLA = [("pickeo", 40), ("deshacer", 15), ("ingreso", 30), ("borrado", 15)]
# A database that fails answers these too.
CODIGOS_DE_FALLA = {400, 404}
# A save that lost a conflict with another node of a cluster stores nothing
# and answers error 400, or, where the loss surfaces at a step the save does
# not guard (the key reservation, the header read), the status-500 page with
# MariaDB's text of error 1213.
CODIGO_CONFLICTO = 400
CONFLICTO_500 = "Deadlock found"
BLOQUEADA = "database is locked"
ESPERA_RESPUESTA = 60  # seconds a device waits for an answer: no answer by then is a hang
# Times a device with retries sends a request again after an error 400 or the status-500 page.
REENVIOS = 3
PAGINA_500 = "Error interno del servidor"


def nombre_dispositivo(i):
    return f"PDA{i + 1}"


def registrar_dispositivos(servidor, cantidad):
    """Devices PDA1..PDAn in the device table, each assigned to the shared
    documents, as a site registers its scanners."""
    existentes = {fila[0] for fila in servidor.consultar("SELECT nombre FROM ZQM00001")}
    sentencias = []
    for i in range(cantidad):
        nombre = nombre_dispositivo(i)
        if nombre in existentes:
            continue
        codigo = 100 + i
        sentencias.append(f"INSERT INTO ZQM00001 (codigo, nombre) VALUES ({codigo}, '{nombre}')")
        for documento in RESERVAS:
            sentencias.append("INSERT INTO ZQM00009 (codigo, dispositivo, tipo_operativa) "
                              f"VALUES ({documento}, {codigo}, 2)")
        for documento in INGRESOS:
            sentencias.append("INSERT INTO ZQM00009 (codigo, dispositivo, tipo_operativa) "
                              f"VALUES ({documento}, {codigo}, 1)")
    if sentencias:
        servidor.ejecutar(";\n".join(sentencias) + ";")


def ubicaciones_con_stock(servidor):
    """The locations holding each picked article, as the demo loads them."""
    articulos = sorted({a for lista in RESERVAS.values() for a in lista})
    filas = servidor.consultar(
        "SELECT articulo, ubicacion FROM ZQM00014 WHERE articulo IN (" +
        ",".join(str(a) for a in articulos) + ") GROUP BY articulo, ubicacion "
        "HAVING SUM(cantidad*tipo) >= 0.005 ORDER BY articulo, ubicacion")
    ubicaciones = {a: [] for a in articulos}
    for articulo, ubicacion in filas:
        ubicaciones[articulo].append(ubicacion)
    return ubicaciones


def clave_guardado(tabla, documento, estado, articulo, caja):
    """Where a device's stored quantity is kept: picks of state 3 go by
    article, the others also by box."""
    if tabla == "pickeo" and estado != ESTADO_EMPAQUE:
        caja = None
    return (tabla, documento, estado, articulo, caja)


GUARDADO = """
SELECT 'pickeo', dispositivo, codigo, estado, articulo, caja, SUM(cantidad) FROM ZQM00006
WHERE codigo IN ({reservas}) AND cantidad IS NOT NULL
GROUP BY dispositivo, codigo, estado, articulo, caja
UNION ALL
SELECT 'ingreso', dispositivo, codigo, estado, articulo, caja, SUM(cantidad) FROM ZQM00003
WHERE codigo IN ({ingresos}) AND cantidad IS NOT NULL
GROUP BY dispositivo, codigo, estado, articulo, caja""".format(
    reservas=",".join(map(str, RESERVAS)), ingresos=",".join(map(str, INGRESOS)))


def guardado_por_dispositivo(servidor):
    """Per device, the quantities its rows of the shared documents hold."""
    guardado = {}
    for tabla, dispositivo, documento, estado, articulo, caja, cantidad in \
            servidor.consultar(GUARDADO):
        clave = clave_guardado(tabla, documento, estado, articulo, caja)
        propio = guardado.setdefault(dispositivo, {})
        propio[clave] = propio.get(clave, 0.0) + float(cantidad)
    return guardado


def revisar_guardado(servidor, modelo, diferencias=None):
    """(rows checked, violations): each device's stored quantities against
    what its done answers said; each (device, key, answered, stored) that
    differs is added to the list `diferencias` when given."""
    guardado = guardado_por_dispositivo(servidor)
    filas = violaciones = 0
    for dispositivo in set(modelo) | set(guardado):
        esperado, real = modelo.get(dispositivo, {}), guardado.get(dispositivo, {})
        for clave in set(esperado) | set(real):
            filas += 1
            if abs(esperado.get(clave, 0.0) - real.get(clave, 0.0)) > 0.005:
                violaciones += 1
                if diferencias is not None:
                    diferencias.append((dispositivo, clave, esperado.get(clave, 0.0),
                                        real.get(clave, 0.0)))
                print(f"  {dispositivo} {clave}: answered {esperado.get(clave, 0.0):.2f}, "
                      f"stored {real.get(clave, 0.0):.2f}")
    return filas, violaciones


class Resultado:
    """What the devices sent and what came back, shared by their threads."""

    def __init__(self):
        self.cerrojo = threading.Lock()
        self.peticiones = 0
        self.soltadas = 0
        self.por_codigo = {}
        self.fuera_de_lugar = []
        # (action, start, end, code or None for the 500 page, front-end index)
        self.respuestas = []
        # (device, action, fields, code, front-end index, start, end) of each
        # answered request, to tell what led to a stored row out of place
        self.historial = []

    def enviada(self):
        with self.cerrojo:
            self.peticiones += 1

    def soltada(self):
        with self.cerrojo:
            self.soltadas += 1

    def anotar(self, accion, inicio, fin, codigo, problema=None, frente=0):
        with self.cerrojo:
            clave = f"{accion}:{'500' if codigo is None else codigo}"
            self.por_codigo[clave] = self.por_codigo.get(clave, 0) + 1
            self.respuestas.append((accion, inicio, fin, codigo, frente))
            if problema:
                self.fuera_de_lugar.append(f"{accion}: {problema}")


def revisar_respuesta(estado, cuerpo, permitidos, admite_500, admite_conflictos=False):
    """The JSON of a well-formed answer, None for an allowed status-500 page;
    raises ValueError with what is wrong otherwise."""
    texto = cuerpo.decode("cp1252", errors="replace")
    if BLOQUEADA in texto:
        raise ValueError(f"the answer says {BLOQUEADA!r}: {texto[:200]!r}")
    if estado == 500:
        if not admite_500 and not (admite_conflictos and CONFLICTO_500 in texto):
            raise ValueError(f"status 500 not allowed here: {texto[:200]!r}")
        if PAGINA_500 not in texto:
            raise ValueError(f"status 500 without the error page: {texto[:200]!r}")
        return None
    if estado != 200:
        raise ValueError(f"status {estado}: {texto[:200]!r}")
    try:
        respuesta = json.loads(texto)
    except json.JSONDecodeError as e:
        raise ValueError(f"not JSON ({e}): {texto[:200]!r}") from None
    tipos = {"codigo": int, "detalle": str, "detener": bool, "redireccionar": str}
    for miembro, tipo in tipos.items():
        if not isinstance(respuesta.get(miembro), tipo):
            raise ValueError(f"member {miembro} missing or not {tipo.__name__}: {texto[:200]!r}")
    codigo = respuesta["codigo"]
    if codigo not in permitidos:
        raise ValueError(f"error {codigo} ({respuesta['detalle']!r}) not expected here")
    return respuesta


def soltar(url, cuerpo, encabezados, esperar_respuesta):
    """Sends a POST to `url` and closes the connection without reading the answer: at once,
    or, with `esperar_respuesta`, once its first byte has arrived (the program has answered,
    and so has kept or dropped its unit)."""
    partes = urllib.parse.urlsplit(url)
    lineas = [f"POST {partes.path} HTTP/1.1", f"Host: {partes.netloc}",
              "Content-Type: application/x-www-form-urlencoded",
              f"Content-Length: {len(cuerpo)}", "Connection: close"]
    lineas += [f"{nombre}: {valor}" for nombre, valor in encabezados.items()]
    pedido = ("\r\n".join(lineas) + "\r\n\r\n").encode("latin-1") + cuerpo
    try:
        with socket.create_connection((partes.hostname, partes.port),
                                      timeout=ESPERA_RESPUESTA) as conexion:
            conexion.sendall(pedido)
            if esperar_respuesta:
                conexion.recv(1, socket.MSG_PEEK)
    except OSError:
        pass  # lost either way: the device sends it again


class Dispositivo(threading.Thread):
    """One device: `peticiones` requests of the mix (without end when None),
    one after another, until they are sent, the load is told to stop or the
    deadline passes."""

    def __init__(self, carga, indice):
        super().__init__(daemon=True)
        self.carga = carga
        self.nombre = nombre_dispositivo(indice)
        self.azar = random.Random(carga.semilla * 1000 + indice)
        self.indice = indice
        self.enviadas = 0

    def campos(self, accion):
        azar = self.azar
        if accion in ("pickeo", "deshacer"):
            reserva = azar.choice(list(RESERVAS))
            articulo = azar.choice(RESERVAS[reserva])
            if accion == "deshacer":
                return {"codigo": reserva, "articuloCodigo": articulo,
                        "caja": azar.choice(CAJAS_PICKEO)}
            # Now and then no location (taken when the article is in one only)
            # or one without the article; always so once the article is gone.
            lugares = self.carga.ubicaciones[articulo]
            if not lugares or azar.random() < 0.15:
                lugares = lugares + ["", "Z-99"]
            ubicacion = azar.choice(lugares)
            return {"codigo": reserva, "articuloCodigo": articulo,
                    "cantidad": azar.choice([1, 1, 1, 2, 3]), "caja": azar.choice(CAJAS_PICKEO),
                    "ubicacion": ubicacion.lower() if azar.random() < 0.1 else ubicacion,
                    "cliente": 1}
        documento = azar.choice(list(INGRESOS))
        articulo = azar.choice(INGRESOS[documento])
        if accion == "borrado":
            return {"codigo": documento, "articuloCodigo": articulo,
                    "caja": azar.choice(CAJAS_INGRESO + [""])}
        categoria = azar.choices(["CAT-SECO", "CAT-FRAGIL", ""], [85, 10, 5])[0]
        return {"codigo": documento, "articuloCodigo": articulo,
                "cantidad": azar.choice([1, 2, 5, 12]), "unidades": 1,
                "caja": azar.choice(CAJAS_INGRESO),
                "ubicacion": azar.choice(UBICACIONES_INGRESO + ["Z-99"]),
                "categoria": categoria, "daniada": azar.choice([0, 0, 0, 1]), "cliente": 1}

    def pedir(self, accion):
        carga = self.carga
        ruta, permitidos = ACCIONES[accion]
        if carga.con_fallas:
            permitidos = permitidos | CODIGOS_DE_FALLA
        if carga.admite_conflictos:
            permitidos = permitidos | {CODIGO_CONFLICTO}
        campos = self.campos(accion)
        cuerpo = urllib.parse.urlencode(campos).encode("cp1252")
        clave = f"{self.nombre}-{self.enviadas}-{self.azar.getrandbits(64):016x}"
        # Each request goes to the next front-end: a device's next request
        # meets what its last one wrote through another.
        frente = (self.indice + self.enviadas) % len(carga.frentes)
        self.enviadas += 1
        encabezados = {"Cookie": f"dispositivo={self.nombre}", "Idempotency-Key": clave}
        if carga.reintentos and self.azar.random() < carga.reintentos:
            # The device loses the answer and sends the same request again, through the next
            # front-end.
            soltar(carga.frentes[frente] + ruta, cuerpo, encabezados,
                   esperar_respuesta=self.azar.random() < 0.5)
            carga.resultado.soltada()
            frente = (frente + 1) % len(carga.frentes)
        # With retries, an error 400 (or the status-500 page) that may have met a copy of the
        # same request still running (the dropped one, kept on another node) is sent again with
        # the same key, as a device does, through the next front-end: the last answer counts.
        for intento in range(REENVIOS + 1):
            codigo = self.enviar(accion, campos, carga.frentes[frente] + ruta, cuerpo,
                                 encabezados, permitidos, frente)
            if not carga.reintentos or codigo not in (CODIGO_CONFLICTO, None) or \
                    intento == REENVIOS:
                return
            frente = (frente + 1) % len(carga.frentes)

    def enviar(self, accion, campos, url, cuerpo, encabezados, permitidos, frente):
        """Sends one request and notes its answer; its code, None for the status-500 page,
        -1 for an answer out of place or none."""
        carga = self.carga
        pedido = urllib.request.Request(url, data=cuerpo, headers=encabezados)
        carga.resultado.enviada()
        inicio = time.monotonic()
        try:
            with urllib.request.urlopen(pedido, timeout=ESPERA_RESPUESTA) as r:
                estado, texto = r.status, r.read()
        except urllib.error.HTTPError as e:
            estado, texto = e.code, e.read()
        except OSError as e:  # no answer in time, or the connection was dropped
            carga.resultado.anotar(accion, inicio, time.monotonic(), None,
                                   f"no answer ({e})", frente)
            return -1
        fin = time.monotonic()
        try:
            respuesta = revisar_respuesta(estado, texto, permitidos, carga.admite_500,
                                          carga.admite_conflictos)
            codigo = None if respuesta is None else respuesta["codigo"]
            carga.resultado.anotar(accion, inicio, fin, codigo, frente=frente)
            with carga.resultado.cerrojo:
                carga.resultado.historial.append(
                    (self.nombre, accion, campos, codigo, frente, inicio, fin))
            if codigo == 0:
                self.anotar_guardado(accion, campos, respuesta)
            return codigo
        except ValueError as e:
            carga.resultado.anotar(accion, inicio, fin, -1, str(e), frente)
            return -1

    def anotar_guardado(self, accion, campos, respuesta):
        """What a done answer says the device now has stored (the device's own
        rows change only through its own requests)."""
        modelo = self.carga.modelo.setdefault(self.nombre, {})
        documento, articulo = campos["codigo"], campos["articuloCodigo"]
        if accion in ("pickeo", "ingreso"):
            estado = respuesta["documentoEstado"]
            clave = clave_guardado(accion, documento, estado, articulo, campos["caja"])
            modelo[clave] = modelo.get(clave, 0.0) + campos["cantidad"]
            return
        # Undos and deletes work on the state the document is in: the load
        # never changes a state other than raising one below 3 to 3.
        tabla = "pickeo" if accion == "deshacer" else "ingreso"
        estado = ESTADO_EMPAQUE if documento in DOCUMENTOS_EN_EMPAQUE else 3
        caja = campos["caja"]
        for clave in list(modelo):
            if clave[:4] != (tabla, documento, estado, articulo):
                continue
            if tabla == "pickeo" and estado == ESTADO_EMPAQUE and clave[4] != caja:
                continue
            if tabla == "ingreso" and caja and clave[4] != caja:
                continue
            del modelo[clave]

    def run(self):
        self.carga.salida.wait()
        acciones, pesos = zip(*MEZCLA)
        try:
            enviadas = 0
            while self.carga.peticiones is None or enviadas < self.carga.peticiones:
                if time.monotonic() > self.carga.limite or self.carga.alto.is_set():
                    break
                enviadas += 1
                self.pedir(self.azar.choices(acciones, pesos)[0])
                if self.carga.pausa:
                    time.sleep(self.azar.uniform(0, self.carga.pausa))
        except Exception as e:  # a device that stops early must not pass unseen
            self.carga.resultado.anotar("dispositivo", 0.0, 0.0, -1,
                                        f"{self.nombre} stopped: {e!r}")


class Carga:
    """`dispositivos` devices sending `peticiones` requests each at once (with
    None, until `parar` is called), for at most `duracion` seconds, each
    waiting up to `pausa` seconds between two
    requests. With `con_fallas`, the errors of a failing database (400 and
    404) are allowed too, and with `admite_500` also the status-500 page of a
    failure no check catches. With `admite_conflictos`, the answers of a save
    that lost to another node of a cluster are allowed (CODIGO_CONFLICTO,
    CONFLICTO_500) while each device's stored rows must still be what its
    answers said. `reintentos`: the share of requests that each device
    first sends and drops unread, then sends again with the same
    Idempotency-Key (soltar). `frentes`: the base
    URLs of the web servers the devices take turns on (the servidor's own
    when not given); `servidor` is the database the devices are registered
    in and the load is checked on."""

    def __init__(self, servidor, dispositivos=8, peticiones=25, semilla=None, duracion=300,
                 con_fallas=False, admite_500=False, pausa=0.0, frentes=None,
                 admite_conflictos=False, reintentos=0.0):
        self.servidor = servidor
        self.reintentos = reintentos
        self.frentes = frentes or [servidor.url]
        self.admite_conflictos = admite_conflictos
        self.dispositivos = dispositivos
        self.peticiones = peticiones
        self.semilla = semilla if semilla is not None else random.randrange(1 << 30)
        self.duracion = duracion
        self.con_fallas = con_fallas
        self.admite_500 = admite_500
        self.pausa = pausa
        self.resultado = Resultado()
        self.salida = threading.Event()
        self.alto = threading.Event()
        self.limite = 0.0
        self.hilos = []
        registrar_dispositivos(servidor, dispositivos)
        self.ubicaciones = ubicaciones_con_stock(servidor)
        # What each device has stored, kept up by its done answers.
        self.modelo = guardado_por_dispositivo(servidor)

    def iniciar(self):
        cuantas = "until told to stop" if self.peticiones is None else self.peticiones
        print(f"carga: {self.dispositivos} devices x {cuantas} requests, "
              f"seed {self.semilla}", flush=True)
        self.hilos = [Dispositivo(self, i) for i in range(self.dispositivos)]
        for hilo in self.hilos:
            hilo.start()
        self.limite = time.monotonic() + self.duracion
        self.salida.set()

    def parar(self):
        """No device sends another request; those under way are answered."""
        self.alto.set()

    def esperar(self):
        # Each device stops by the deadline plus one answer's wait.
        for hilo in self.hilos:
            hilo.join(max(1.0, self.limite - time.monotonic()) + ESPERA_RESPUESTA + 5)
        vivos = [h.nombre for h in self.hilos if h.is_alive()]
        if vivos:
            raise RuntimeError(f"devices still waiting for an answer: {vivos}")
        return self.resultado

    def correr(self):
        self.iniciar()
        return self.esperar()


# Seconds of a burst before a fault is injected, at most.
ESPERA_ENVIADAS = 120


def esperar_enviadas(carga, cantidad):
    """Waits until the devices sent `cantidad` requests (or stopped)."""
    limite = time.monotonic() + ESPERA_ENVIADAS
    while carga.resultado.peticiones < cantidad and time.monotonic() < limite:
        if not any(h.is_alive() for h in carga.hilos):
            return
        time.sleep(0.05)


def respondidas_desde(carga, desde, cumple=None):
    """The answers (action, start, end, code, front-end) to requests sent at
    or after `desde` (in time.monotonic()) and answered by now, of those for
    which `cumple(answer)` holds when given."""
    with carga.resultado.cerrojo:
        return [r for r in carga.resultado.respuestas
                if r[1] >= desde and (cumple is None or cumple(r))]


def esperar_respondidas(carga, desde, cantidad, segundos, cumple=None):
    """Waits until `cantidad` requests sent at or after `desde` were answered
    (of those for which `cumple` holds), at most `segundos` or until the
    devices stopped; the answers counted by then (respondidas_desde)."""
    limite = time.monotonic() + segundos
    while True:
        respuestas = respondidas_desde(carga, desde, cumple)
        if (len(respuestas) >= cantidad or time.monotonic() >= limite or
                not any(h.is_alive() for h in carga.hilos)):
            return respuestas
        time.sleep(0.05)


# The ledger's sums by article and location, keyed as the balance table ZQM00017 keys them.
SUMAS_LIBRO = """
SELECT articulo, COALESCE(ubicacion, '') AS ubicacion,
  CASE WHEN ubicacion IS NULL THEN 1 ELSE 0 END AS nula, SUM(cantidad*tipo) AS saldo
FROM ZQM00014 WHERE articulo IS NOT NULL AND cantidad*tipo IS NOT NULL
GROUP BY articulo, ubicacion"""

# The invariants, each one statement on the database answering the rows it
# checked and the rows that break it. Quantities have two decimals at most:
# a difference below 0.005 is rounding.
INVARIANTES = [
    ("filas que solo tienen su clave", """
SELECT SUM(n), SUM(malas) FROM (
  SELECT COUNT(*) AS n, SUM(CASE WHEN estado IS NULL OR articulo IS NULL OR cantidad IS NULL
                            OR dispositivo IS NULL THEN 1 ELSE 0 END) AS malas FROM ZQM00006
  UNION ALL
  SELECT COUNT(*), SUM(CASE WHEN estado IS NULL OR articulo IS NULL OR cantidad IS NULL
                       OR dispositivo IS NULL THEN 1 ELSE 0 END) FROM ZQM00003
  UNION ALL
  SELECT COUNT(*), SUM(CASE WHEN tipo IS NULL OR articulo IS NULL OR cantidad IS NULL
                       OR ubicacion IS NULL THEN 1 ELSE 0 END) FROM ZQM00014
  UNION ALL
  SELECT COUNT(*), SUM(CASE WHEN operacion IS NULL THEN 1 ELSE 0 END) FROM ZQM00040
) t"""),
    ("orden repetido en un documento", """
SELECT (SELECT COUNT(*) FROM ZQM00006) + (SELECT COUNT(*) FROM ZQM00003),
  (SELECT COUNT(*) FROM (SELECT codigo, orden FROM ZQM00006 GROUP BY codigo, orden
                         HAVING COUNT(*) > 1) a)
  + (SELECT COUNT(*) FROM (SELECT codigo, orden FROM ZQM00003 GROUP BY codigo, orden
                           HAVING COUNT(*) > 1) b)"""),
    ("numero de operacion de dispositivo repetido", """
SELECT (SELECT COUNT(*) FROM ZQM00040),
  (SELECT COUNT(*) FROM (SELECT codigo FROM ZQM00040
                         GROUP BY codigo, tipo, estado, dispositivo, orden
                         HAVING COUNT(*) > 1) a)"""),
    ("pickeado mayor que el packing", """
SELECT COUNT(*), SUM(CASE WHEN packing IS NULL OR pickeado > packing + 0.005 THEN 1 ELSE 0 END)
FROM (
  SELECT p.codigo, p.estado, p.articulo, SUM(p.cantidad) AS pickeado,
    (SELECT SUM(lr.cantidad) FROM BELKO075 lr, BELKO064A ld
     WHERE lr.id_salida = p.codigo AND lr.salida = 0 AND lr.desglose = ld.desglose
       AND lr.orden = ld.orden AND ld.articulo = p.articulo) AS packing
  FROM ZQM00006 p WHERE p.articulo IS NOT NULL AND p.cantidad IS NOT NULL
  GROUP BY p.codigo, p.estado, p.articulo
) l"""),
    ("ubicacion bajo cero", """
SELECT COUNT(*), SUM(CASE WHEN saldo < -0.005 THEN 1 ELSE 0 END)
FROM (SELECT articulo, ubicacion, SUM(cantidad*tipo) AS saldo FROM ZQM00014
      WHERE tipo IS NOT NULL GROUP BY articulo, ubicacion) s"""),
    # The balances the programs read (ZQM00017, kept by the triggers on the ledger) against the
    # sums over the ledger, both ways: a sum without its balance, a balance without its sum.
    ("saldo guardado distinto del libro", """
SELECT (SELECT COUNT(*) FROM ZQM00017) + (SELECT COUNT(*) FROM (""" + SUMAS_LIBRO + """) l),
  (SELECT COUNT(*) FROM (""" + SUMAS_LIBRO + """) l
   LEFT JOIN ZQM00017 b ON b.articulo = l.articulo AND b.ubicacion = l.ubicacion
     AND b.ubicacion_nula = l.nula
   WHERE b.saldo IS NULL OR ABS(b.saldo - l.saldo) > 0.000001)
  + (SELECT COUNT(*) FROM ZQM00017 b WHERE ABS(b.saldo) > 0.000001 AND NOT EXISTS (
       SELECT 1 FROM (""" + SUMAS_LIBRO + """) l WHERE l.articulo = b.articulo
         AND l.ubicacion = b.ubicacion AND l.nula = b.ubicacion_nula))"""),
]

# Per article and location: the ledger's balance and the quantity of the
# picks of the picking state standing there (each took it out of the ledger).
LIBRO = """
SELECT articulo, ubicacion, SUM(saldo), SUM(pickeado) FROM (
  SELECT articulo, ubicacion, cantidad*tipo AS saldo, 0 AS pickeado FROM ZQM00014
  WHERE tipo IS NOT NULL AND cantidad IS NOT NULL
  UNION ALL
  SELECT articulo, ubicacion, 0, cantidad FROM ZQM00006
  WHERE estado = 3 AND cantidad IS NOT NULL
) u GROUP BY articulo, ubicacion"""


def stock_inicial(servidor):
    """The stock each article had at each location before any standing pick
    took from it: the balance plus those picks (the demo as loaded)."""
    return {(a, u): float(s or 0) + float(p or 0) for a, u, s, p in servidor.consultar(LIBRO)}


def revisar_invariantes(servidor, inicial):
    """[(invariant, rows checked, violations)]; the stock ledger is conserved
    when every balance equals the starting stock minus the picks of the
    picking state still standing."""
    revisiones = []
    for nombre, sql in INVARIANTES:
        (filas, violaciones), = servidor.consultar(sql)
        revisiones.append((nombre, int(filas or 0), int(violaciones or 0)))
    ahora = {(a, u): (float(s or 0), float(p or 0)) for a, u, s, p in servidor.consultar(LIBRO)}
    violaciones = 0
    for clave in set(ahora) | set(inicial):
        saldo, pickeado = ahora.get(clave, (0.0, 0.0))
        if abs(saldo - (inicial.get(clave, 0.0) - pickeado)) > 0.005:
            violaciones += 1
            print(f"  libro: {clave} balance {saldo:.2f}, starting stock "
                  f"{inicial.get(clave, 0.0):.2f}, standing picks {pickeado:.2f}")
    revisiones.append(("libro de stock no conservado", len(set(ahora) | set(inicial)),
                       violaciones))
    # The operators' check of the same data, where the site has the command.
    if hasattr(servidor, "deposito"):
        verificado = servidor.deposito("verificar")
        if verificado.returncode != 0:
            print(verificado.stdout + verificado.stderr)
        revisiones.append(("deposito verificar", 1, int(verificado.returncode != 0)))
    return revisiones


def revisar_carga(servidor, inicial, carga, diferencias=None):
    """The invariants, and, when no fault was injected, that each device's
    stored rows are what its answers said (revisar_guardado)."""
    revisiones = revisar_invariantes(servidor, inicial)
    if not carga.con_fallas:
        filas, violaciones = revisar_guardado(servidor, carga.modelo, diferencias)
        revisiones.append(("lo guardado no es lo respondido", filas, violaciones))
    return revisiones


def imprimir_revisiones(revisiones):
    for nombre, filas, violaciones in revisiones:
        print(f"  {nombre}: {filas} rows checked, {violaciones} violations")


def imprimir_respuestas(resultado):
    print(f"  {resultado.peticiones} requests ({resultado.soltadas} of them sent before and "
          "dropped unread); answers by action and code: " +
          ", ".join(f"{k} {v}" for k, v in sorted(resultado.por_codigo.items())))
    for problema in resultado.fuera_de_lugar[:20]:
        print(f"  OUT OF PLACE {problema}")
    if len(resultado.fuera_de_lugar) > 20:
        print(f"  ... {len(resultado.fuera_de_lugar) - 20} more answers out of place")


def escribir_cifras(prueba, cifras):
    """The figures of a test in DEPOSITO_CIFRAS/<test>.txt, when that folder
    is named; printed always."""
    print(f"figures of {prueba}: " + ", ".join(f"{k} {v}" for k, v in cifras.items()))
    carpeta = os.environ.get("DEPOSITO_CIFRAS")
    if carpeta:
        os.makedirs(carpeta, exist_ok=True)
        with open(os.path.join(carpeta, f"{prueba}.txt"), "w", encoding="utf-8") as f:
            for clave, valor in cifras.items():
                f.write(f"{clave} {valor}\n")


def correr_prueba(clase):
    """Runs the unittest case `clase` as one test of the suite: exit status
    0 passed, 1 failed, SALTADA skipped."""
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(clase)
    resultado = unittest.TextTestRunner(verbosity=2).run(suite)
    if not resultado.wasSuccessful():
        return 1
    return SALTADA if resultado.skipped else 0


def main():
    opciones = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    opciones.add_argument("--motor", choices=[SQLITE, POSTGRESQL, MARIADB], default=SQLITE)
    opciones.add_argument("--dispositivos", type=int, default=8)
    opciones.add_argument("--peticiones", type=int, default=25, help="requests per device")
    opciones.add_argument("--semilla", type=int, default=None, help="seed of the mix")
    opciones.add_argument("--duracion", type=int, default=300,
                          help="seconds after which no device sends another request")
    opciones.add_argument("--prueba", default=None, help="test name of the figures")
    opciones.add_argument("--reintentos", type=float, default=0.2,
                          help="share of requests dropped unread and sent again with their key")
    a = opciones.parse_args()
    prueba = a.prueba or f"carga_{a.motor}"

    puerto = {POSTGRESQL: ("PostgreSQL", "DEPOSITO_PG_PORT"),
              MARIADB: ("MariaDB", "DEPOSITO_MARIADB_PORT")}.get(a.motor)
    if puerto and not os.environ.get(puerto[1]):
        print(f"SKIPPED: no {puerto[0]} server in this run ({puerto[1]} is not set)")
        return SALTADA
    servidor = ServidorDemo(motor=a.motor)
    try:
        inicial = stock_inicial(servidor)
        carga = Carga(servidor, a.dispositivos, a.peticiones, a.semilla, a.duracion,
                      reintentos=a.reintentos)
        resultado = carga.correr()
        imprimir_respuestas(resultado)
        revisiones = revisar_carga(servidor, inicial, carga)
        imprimir_revisiones(revisiones)
    finally:
        servidor.borrar()
    violaciones = sum(v for _, _, v in revisiones) + len(resultado.fuera_de_lugar)
    escribir_cifras(prueba, {"peticiones": resultado.peticiones,
                             # Each answer dropped by a device is a fault of the link.
                             "fallas_inyectadas": resultado.soltadas,
                             "filas_revisadas": sum(f for _, f, _ in revisiones),
                             "violaciones": violaciones})
    if violaciones:
        print(f"FAILED: {violaciones} violations (seed {carga.semilla})")
        return 1
    print(f"passed (seed {carga.semilla})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
