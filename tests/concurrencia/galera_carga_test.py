#!/usr/bin/python3
"""Devices at once on a three-node Galera cluster through two web servers.

A throwaway cluster of the test's own (scripts/galera-test-cluster.sh), the
demo loaded through node 1, and two lighttpd front-ends serving both
programs, the first on node 1, the second on node 2. Each device of the load
script sends its requests to the two front-ends in turn, so that devices on
the same documents, articles and locations meet on different nodes.

- A device reads through one front-end what its last request wrote through
  the other (picks and received lines, saved and removed).
- The lost reply: a relay in front of the first front-end drops the answer
  of a pick and of a received line; the device sends each again with its
  Idempotency-Key through the second front-end (another node) and is
  answered done; one row of each kind is stored.
- Three bursts of the load (a share of each device's requests dropped unread
  and sent again with their key through the other front-end): with every node up; with node 2 killed midway
  and started again (it rejoins), while its front-end answers error 404;
  after it rejoined, when that front-end's requests succeed again. Without
  the fault, each device's stored rows are what its answers said (a save
  that lost a conflict with the other node answers 400 and stores nothing).
- Then, on every node, the same rows (a checksum of every table) and the
  invariants of the load script.

    tests/concurrencia/galera_carga_test.py [--dispositivos N] [--peticiones N]
                                            [--semilla N]

Exit status: 0 passed, 1 failed, 77 skipped (no MariaDB server, Galera or
rsync). Environment: DEPOSITO_BIN_DIR (the built programs), DEPOSITO_CIFRAS.
"""

import argparse
import contextlib
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, AQUI)
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "support"))
from carga import (SALTADA, Carga, correr_prueba, escribir_cifras,  # noqa: E402
                   esperar_respondidas, imprimir_respuestas, imprimir_revisiones,
                   registrar_dispositivos, revisar_carga, revisar_invariantes, stock_inicial)
from reintentos_test import GUARDADO, INGRESO, PICKEO, Relevo  # noqa: E402
from reintentos_test import pedir as pedir_con_clave  # noqa: E402
from servidor_demo import MARIADB, RAIZ, BaseMariaDB, ServidorDemo  # noqa: E402

CLUSTER = os.path.join(RAIZ, "scripts", "galera-test-cluster.sh")
PROVEEDOR = "/usr/lib/galera/libgalera_smm.so"
PRUEBA = "galera_carga"
# The node behind the second front-end, stopped midway.
NODO_DETENIDO = 2
# Answers 404 through the stopped node's front-end: the node stays away until that many were
# answered, at most ESPERA_S seconds; each other wait of the test is bounded the same.
SIN_NODO = 3
ESPERA_S = 120
# Seconds the burst with the node away lasts at most.
DURACION_S = 480
# Read-your-writes rounds: a device alternating front-ends on every request.
VUELTAS = 2
# Share of the load's requests dropped unread and sent again through the other front-end.
REINTENTOS = 0.2
# Devices of the lost replies: neither the load's nor the one of the first test.
DISPOSITIVOS_PERDIDAS = (7, 8)
# Seconds the node behind the reading front-end applies nothing of the others.
PAUSA = 1.5
DISPOSITIVO_PROPIO = 9
CONTADORES_CONFLICTO = ("wsrep_local_cert_failures", "wsrep_local_bf_aborts")


class Opciones:
    dispositivos = 6
    peticiones = 12
    semilla = 20261214


def falta_algo():
    """What keeps the cluster from starting here, None when nothing does."""
    if not shutil.which("mariadbd"):
        return "mariadb-server is not installed"
    if not os.access(PROVEEDOR, os.R_OK):
        return "galera-4 is not installed"
    if not shutil.which("rsync"):
        return "rsync is not installed"
    return None


def cluster(*argumentos):
    hecho = subprocess.run([CLUSTER, *argumentos], capture_output=True, text=True, timeout=300)
    if hecho.returncode != 0:
        raise RuntimeError(f"galera-test-cluster.sh {' '.join(argumentos)} failed "
                           f"({hecho.returncode}): {hecho.stderr.strip()}")
    return hecho.stdout


def pedir(frente, programa, accion, campos, dispositivo):
    """The JSON answer of one request to a front-end (GET when the action
    reads the query string)."""
    texto = urllib.parse.urlencode(campos)
    url = f"{frente.url}{programa}/{accion}"
    lee_consulta = accion.startswith("get")
    pedido = urllib.request.Request(url + ("?" + texto if lee_consulta else ""),
                                    data=None if lee_consulta else texto.encode(),
                                    headers={"Cookie": f"dispositivo={dispositivo}"})
    with urllib.request.urlopen(pedido, timeout=60) as r:
        return json.loads(r.read().decode("cp1252"))


@contextlib.contextmanager
def aplicacion_en_pausa(nodo, segundos):
    """While the block runs, and for `segundos` seconds at least, node `nodo`
    applies nothing that the other nodes commit: a session of its own holds
    FLUSH TABLES WITH READ LOCK, which pauses a Galera node's replication,
    then lets it go. A read there that waits for the cluster waits for it."""
    proceso = subprocess.Popen(
        ["mariadb", "--no-defaults", "--protocol=TCP", "-h", "127.0.0.1", "-P", nodo.puerto,
         "-u", "root", "--unbuffered", "-N", "-B", "-e",
         f"FLUSH TABLES WITH READ LOCK; SELECT 'en pausa'; DO SLEEP({segundos}); UNLOCK TABLES"],
        stdout=subprocess.PIPE, text=True)
    try:
        if proceso.stdout.readline().strip() != "en pausa":
            raise RuntimeError("the node's replication could not be paused")
        yield
    finally:
        proceso.wait(timeout=segundos + 60)


class GaleraCargaTest(unittest.TestCase):
    peticiones = 0
    fallas = 0
    filas = 0
    violaciones = 0

    @classmethod
    def setUpClass(cls):
        cls.carpeta = tempfile.mkdtemp(prefix="deposito-galera-carga.", dir="/tmp")
        os.chmod(cls.carpeta, 0o755)  # the nodes may run as the mysql user
        cls.datos = os.path.join(cls.carpeta, "c")
        cls.frentes = []
        try:
            inicio = time.monotonic()
            puertos = cluster("start", cls.datos).split()
            print(f"cluster of 3 Synced in {time.monotonic() - inicio:.0f} s, ports {puertos}")
            primero = ServidorDemo(motor=MARIADB, maria_puerto=puertos[0], en_cluster=True)
            cls.frentes.append(primero)
            base = primero.mariadb.nombre
            cls.frentes.append(ServidorDemo(motor=MARIADB, maria_puerto=puertos[1],
                                            maria_base=base, en_cluster=True))
            cls.nodos = [BaseMariaDB(p, base, espera_cluster=True) for p in puertos]
            registrar_dispositivos(primero, DISPOSITIVO_PROPIO)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for frente in cls.frentes:
            frente.borrar()
        if os.path.isdir(cls.datos):
            subprocess.run([CLUSTER, "stop", cls.datos], check=False)
        shutil.rmtree(cls.carpeta, ignore_errors=True)

    def contar(self, peticiones=0, filas=0, violaciones=0):
        cls = type(self)
        cls.peticiones += peticiones
        cls.filas += filas
        cls.violaciones += violaciones

    def test_1_a_device_reads_through_one_front_end_what_it_wrote_through_the_other(self):
        dispositivo = f"PDA{DISPOSITIVO_PROPIO}"

        def pickeado(frente):
            respuesta = pedir(frente, "reservas", "cargo", {"codigo": 40002, "todos": "S"},
                              dispositivo)
            return {a["articulo_codigo"]: a["total"] for a in respuesta["articulos"]}[1026]

        def recibido(frente):
            return pedir(frente, "ingresos", "getCantidadDePickeosDeDispositivo",
                         {"codigo": 7101, "articuloCodigo": 1081, "caja": "C-09"},
                         dispositivo)["cantidad"]

        # (program, action, fields, read back, expected change of what is read)
        pasos = [
            ("reservas", "resSalvoLineaPickeo",
             {"codigo": 40002, "articuloCodigo": 1026, "cantidad": 1, "caja": "CARRO-09",
              "ubicacion": "C-07", "cliente": 1}, pickeado, 1),
            ("reservas", "borrar_pickeos",
             {"codigo": 40002, "articuloCodigo": 1026, "caja": "CARRO-09"}, pickeado, -1),
            ("ingresos", "salvoLinea",
             {"codigo": 7101, "articuloCodigo": 1081, "cantidad": 2, "unidades": 1,
              "caja": "C-09", "ubicacion": "", "categoria": "", "daniada": 0, "cliente": 1},
             recibido, 2),
            ("ingresos", "borro_linea", {"codigo": 7101, "articuloCodigo": 1081, "caja": "C-09"},
             recibido, -2),
        ]
        for vuelta in range(VUELTAS):
            for programa, accion, campos, leer, cambio in pasos:
                escribe, lee = self.frentes[vuelta % 2], self.frentes[1 - vuelta % 2]
                with self.subTest(vuelta=vuelta, accion=accion):
                    antes = leer(lee)
                    # The reading node lags behind, as a busy node may: the read
                    # must wait for the write, not answer what was there before.
                    with aplicacion_en_pausa(self.nodos[1 - vuelta % 2], PAUSA):
                        respuesta = pedir(escribe, programa, accion, campos, dispositivo)
                        despues = leer(lee)
                    self.contar(peticiones=3, filas=1,
                                violaciones=int(abs(despues - antes - cambio) > 0.005))
                    self.assertEqual(respuesta["codigo"], 0, respuesta)
                    self.assertAlmostEqual(despues - antes, cambio, places=2,
                                           msg=f"{accion} through front-end "
                                           f"{self.frentes.index(escribe) + 1}, read through the "
                                           "other")

    def test_1a_a_lost_reply_sent_again_through_the_other_front_end_is_stored_once(self):
        relevo = Relevo(self.frentes[0].puerto)
        try:
            for n, (nombre, (ruta, campos), fila) in zip(
                    DISPOSITIVOS_PERDIDAS,
                    [("pick", PICKEO, "picks"), ("received line", INGRESO, "received lines")]):
                with self.subTest(nombre):
                    dispositivo, clave = f"PDA{n}", f"galera-perdida-{n}"

                    def guardado():
                        return {nombre: self.nodos[0].consultar(consulta, dispositivo)[0][0]
                                for nombre, consulta in GUARDADO}

                    antes = guardado()
                    relevo.armar()
                    with self.assertRaises((http.client.HTTPException, OSError)):
                        pedir_con_clave(relevo.puerto, ruta, campos, dispositivo, clave)
                    estado, cuerpo = pedir_con_clave(self.frentes[1].puerto, ruta, campos,
                                                     dispositivo, clave)
                    self.assertEqual(estado, 200)
                    respuesta = json.loads(cuerpo.decode("cp1252"))
                    despues = guardado()
                    esperado = dict(antes)
                    esperado[fila] += 1
                    esperado["device operations"] += 1
                    if nombre == "pick":
                        esperado["movements"] += 1
                    self.contar(peticiones=2, filas=len(GUARDADO),
                                violaciones=int(despues != esperado or respuesta["codigo"] != 0))
                    self.assertEqual(respuesta["codigo"], 0, respuesta)
                    self.assertEqual(despues, esperado)
        finally:
            relevo.cerrar()

    def conflictos_de_nodos(self, nodos):
        """Per node, the writes that lost at certification or were aborted
        by a replicated one, since the node started."""
        sql = ("SELECT SUM(variable_value) FROM information_schema.global_status WHERE "
               "variable_name IN (" + ",".join(f"'{c}'" for c in CONTADORES_CONFLICTO) + ")")
        return [int(nodo.consultar(sql)[0][0] or 0) for nodo in nodos]

    def carga(self, semilla, hasta_parar=False, **opciones):
        """A load on both front-ends: Opciones.peticiones requests per device, or, with
        `hasta_parar`, until it is told to stop."""
        peticiones = None if hasta_parar else Opciones.peticiones
        return Carga(self.frentes[0], Opciones.dispositivos, peticiones, semilla,
                     frentes=[f.url for f in self.frentes], reintentos=REINTENTOS, **opciones)

    def revisar_sin_falla(self, carga, nombre):
        resultado = carga.correr()
        print(f"{nombre}:")
        imprimir_respuestas(resultado)
        diferencias = []
        revisiones = revisar_carga(self.frentes[0], self.inicial, carga, diferencias)
        imprimir_revisiones(revisiones)
        for dispositivo, clave, _, _ in diferencias:
            self.explicar(resultado, dispositivo, clave)
        self.contar(resultado.peticiones, sum(f for _, f, _ in revisiones),
                    sum(v for _, _, v in revisiones) + len(resultado.fuera_de_lugar))
        self.assertEqual(resultado.fuera_de_lugar, [], f"answers out of place {nombre}")
        self.assertEqual([r for r in revisiones if r[2]], [], f"invariants broken {nombre}")
        return resultado

    def explicar(self, resultado, dispositivo, clave):
        """What the device sent on the document and article of a stored
        quantity out of place, and the rows each node holds of them."""
        tabla, documento, _, articulo, _ = clave
        print(f"  requests of {dispositivo} on {documento}, article {articulo}:")
        inicio = min((h[5] for h in resultado.historial), default=0.0)
        for nombre, accion, campos, codigo, frente, desde, hasta in resultado.historial:
            if (nombre == dispositivo and campos["codigo"] == documento and
                    campos["articuloCodigo"] == articulo):
                print(f"    {desde - inicio:7.3f}-{hasta - inicio:7.3f} s front-end {frente + 1} "
                      f"{accion} {campos} -> {codigo}")
        filas = ("SELECT codigo, orden, estado, articulo, caja, cantidad, dispositivo FROM "
                 + ("ZQM00006" if tabla == "pickeo" else "ZQM00003") +
                 f" WHERE codigo = {documento} AND articulo = {articulo}")
        for numero, nodo in enumerate(self.nodos, 1):
            print(f"  node {numero}: {nodo.consultar(filas)}")

    def detener_y_unir(self, carga):
        """Node 2 killed once the burst is under way, started again after
        SIN_NODO requests through its front-end were answered that it was away, then a few
        requests answered once it is back; (down since, rejoining from) in the clock of the
        answers."""
        esperar_respondidas(carga, 0.0, Opciones.dispositivos * Opciones.peticiones // 4,
                            ESPERA_S)
        antes = self.conflictos_de_nodos(self.nodos[NODO_DETENIDO - 1:NODO_DETENIDO])[0]
        caido = time.monotonic()
        cluster("stop-node", self.datos, str(NODO_DETENIDO), "kill")
        print(f"  node {NODO_DETENIDO} killed; the other two saw it leave after "
              f"{time.monotonic() - caido:.1f} s", flush=True)
        esperar_respondidas(carga, caido, SIN_NODO, ESPERA_S,
                            lambda r: r[4] == NODO_DETENIDO - 1 and r[3] == 404)
        union = time.monotonic()
        cluster("start-node", self.datos, str(NODO_DETENIDO))
        de_vuelta = time.monotonic()
        print(f"  node {NODO_DETENIDO} Synced again after {de_vuelta - union:.1f} s",
              flush=True)
        esperar_respondidas(carga, de_vuelta, Opciones.dispositivos * 2, ESPERA_S)
        type(self).fallas += 1
        return caido, union, antes

    @staticmethod
    def sin_conexion(carga, desde, hasta):
        with carga.resultado.cerrojo:
            return [r for r in carga.resultado.respuestas
                    if r[4] == NODO_DETENIDO - 1 and r[3] == 404 and r[1] >= desde and
                    (hasta is None or r[2] <= hasta)]

    def test_2_devices_on_two_front_ends_with_a_node_stopped_and_rejoined(self):
        self.inicial = stock_inicial(self.frentes[0])
        al_empezar = self.conflictos_de_nodos(self.nodos)

        primera = self.revisar_sin_falla(self.carga(Opciones.semilla, admite_conflictos=True),
                                         "every node up")

        carga = self.carga(Opciones.semilla + 1, con_fallas=True, admite_500=True, pausa=0.05,
                           hasta_parar=True, duracion=DURACION_S)
        carga.iniciar()
        try:
            caido, union, antes_de_caer = self.detener_y_unir(carga)
        finally:
            carga.parar()
        durante = carga.esperar()
        print(f"node {NODO_DETENIDO} away and rejoining:")
        imprimir_respuestas(durante)
        self.contar(durante.peticiones, violaciones=len(durante.fuera_de_lugar))
        self.assertEqual(durante.fuera_de_lugar, [], "answers out of place while a node was away")
        sin_conexion = self.sin_conexion(carga, caido, union)
        print(f"  answers 404 of front-end {NODO_DETENIDO} while its node was away: "
              f"{len(sin_conexion)}")
        self.assertGreaterEqual(len(sin_conexion), SIN_NODO, "too few 404 while the node was away")

        despues = self.revisar_sin_falla(self.carga(Opciones.semilla + 2,
                                                    admite_conflictos=True), "after the rejoin")
        hechas = [r for r in despues.respuestas if r[4] == NODO_DETENIDO - 1 and r[3] == 0]
        print(f"  done answers of front-end {NODO_DETENIDO} after the rejoin: {len(hechas)}")
        self.assertGreater(len(hechas), 0, "no success through the rejoined node")

        self.revisar_nodos()
        conflictos = self.conflictos_de_nodos(self.nodos)
        perdidos = (sum(conflictos) - sum(al_empezar) + antes_de_caer
                    - al_empezar[NODO_DETENIDO - 1])
        rechazos = sum(v for r in (primera, despues) for k, v in r.por_codigo.items()
                       if k.endswith((":400", ":500")))
        print(f"conflicts: {rechazos} answers with error 400 or the status-500 page of "
              "error 1213 without a fault, "
              f"{perdidos} writes lost at certification or aborted on the nodes "
              f"({' + '.join(CONTADORES_CONFLICTO)})")

    def revisar_nodos(self):
        """Every table with the same checksum on the three nodes, and the
        invariants of the load on each."""
        tablas = [t for (t,) in self.nodos[0].consultar(
            "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() "
            "ORDER BY table_name")]
        sumas = [nodo.consultar("CHECKSUM TABLE " + ",".join(tablas)) for nodo in self.nodos]
        filas = sum(int(n) for (n,) in self.nodos[0].consultar(
            " UNION ALL ".join(f"SELECT COUNT(*) FROM {t}" for t in tablas)))
        distintas = [(tablas[i], [s[i][1] for s in sumas]) for i in range(len(tablas))
                     if len({s[i][1] for s in sumas}) > 1]
        print(f"checksums of {len(tablas)} tables ({filas} rows) on 3 nodes: "
              f"{len(distintas)} differ")
        self.contar(filas=filas * 2, violaciones=len(distintas))
        self.assertEqual(distintas, [], "tables that differ between the nodes")
        for numero, nodo in enumerate(self.nodos, 1):
            print(f"node {numero}:")
            revisiones = revisar_invariantes(nodo, self.inicial)
            imprimir_revisiones(revisiones)
            self.contar(filas=sum(f for _, f, _ in revisiones),
                        violaciones=sum(v for _, _, v in revisiones))
            self.assertEqual([r for r in revisiones if r[2]], [],
                             f"invariants broken on node {numero}")


def main():
    opciones = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    opciones.add_argument("--dispositivos", type=int, default=Opciones.dispositivos)
    opciones.add_argument("--peticiones", type=int, default=Opciones.peticiones,
                          help="requests per device in each burst")
    opciones.add_argument("--semilla", type=int, default=Opciones.semilla)
    a = opciones.parse_args()
    Opciones.dispositivos, Opciones.peticiones, Opciones.semilla = (
        a.dispositivos, a.peticiones, a.semilla)
    falta = falta_algo()
    if falta:
        print(f"SKIP - {falta}")
        return SALTADA
    estado = correr_prueba(GaleraCargaTest)
    c = GaleraCargaTest
    escribir_cifras(PRUEBA, {"peticiones": c.peticiones, "fallas_inyectadas": c.fallas,
                             "filas_revisadas": c.filas, "violaciones": c.violaciones})
    return estado


if __name__ == "__main__":
    sys.exit(main())
