#!/usr/bin/python3
"""The database failing under devices at once.

PostgresDetenidoTest, MariaDbDetenidoTest: a PostgreSQL or MariaDB server of
the test's own is stopped twice in the middle of a burst (fast: connections
ended; immediate: the server is killed and recovers at its next start) and
started again each time.
SqliteBloqueadaTest: another connection holds the SQLite database's write
lock three times as long as the data sources' busy timeout during a burst.

In those, every request answers within a device's wait (none hangs): the JSON
of its action, with error 400 or 404 where the database failed (on a
database server also the status-500 page of a failure no check catches). While
the SQLite lock is held no write answers as done. Afterwards requests
succeed again and the invariants of the load script hold.

The devices send until the test tells them to stop: each fault lasts until
EN_CAIDA requests sent after it began were answered, and the next step waits
until DE_VUELTA requests sent once it was over were answered, so what the
test checks does not depend on how fast the machine is. Bounded: 8 devices,
each wait at most ESPERA_S seconds, the whole burst at most DURACION_S, then
10 requests per device afterwards.

CorteEnConfirmacionTest: the programs reach a MariaDB server of the test's
own through a relay that cuts the connection of a save at its commit, before
the commit reaches the server or right after its answer reaches the program;
the answer says done exactly when the save is stored (5 requests).
Environment: DEPOSITO_BIN_DIR (the built programs), DEPOSITO_CIFRAS.
"""

import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, AQUI)
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "support"))
from carga import (ACCIONES, CODIGOS_DE_FALLA, Carga, correr_prueba,  # noqa: E402
                   escribir_cifras, esperar_respondidas, guardado_por_dispositivo,
                   imprimir_respuestas, imprimir_revisiones, registrar_dispositivos,
                   revisar_carga, revisar_respuesta, stock_inicial, ubicaciones_con_stock)
from servidor_demo import MARIADB, POSTGRESQL, RAIZ, SQLITE, ServidorDemo  # noqa: E402

PG_TEST_SERVER = os.path.join(RAIZ, "scripts", "pg-test-server.sh")
MARIADB_TEST_SERVER = os.path.join(RAIZ, "scripts", "mariadb-test-server.sh")
PGBIN = os.environ.get("PGBIN", "/usr/lib/postgresql/15/bin")
DISPOSITIVOS = 8
# Requests sent after a fault began and answered before it ended: each fault lasts until that
# many met it.
EN_CAIDA = DISPOSITIVOS
# Requests sent and answered once the server was back (or before the first fault), before the
# next fault or the end of the burst.
DE_VUELTA = DISPOSITIVOS * 5
PETICIONES_DESPUES = 10
# Seconds each of those waits lasts at most (a build with sanitizers answers slowly), and the
# whole burst.
ESPERA_S = 120
DURACION_S = 480
SEMILLA = 20261214


class FallaDeBase(unittest.TestCase):
    """What both fault tests check once the burst and the fault are over."""

    PRUEBA = None

    def revisar_despues(self, servidor, inicial, durante, fallas):
        imprimir_respuestas(durante)
        self.assertEqual(durante.fuera_de_lugar, [], "answers out of place during the fault")
        sintieron = sum(v for k, v in durante.por_codigo.items()
                        if k.endswith((":400", ":404", ":500")))
        print(f"  answers that felt the fault: {sintieron}")
        self.assertGreater(sintieron, 0, "no request met the fault")

        # Working again: every request answers as on a working database.
        otra = Carga(servidor, DISPOSITIVOS, PETICIONES_DESPUES, SEMILLA + 1)
        despues = otra.correr()
        imprimir_respuestas(despues)
        revisiones = revisar_carga(servidor, inicial, otra)
        imprimir_revisiones(revisiones)
        violaciones = sum(v for _, _, v in revisiones) + len(despues.fuera_de_lugar)
        escribir_cifras(self.PRUEBA, {"peticiones": durante.peticiones + despues.peticiones,
                                      "fallas_inyectadas": fallas,
                                      "filas_revisadas": sum(f for _, f, _ in revisiones),
                                      "violaciones": violaciones})
        self.assertEqual(despues.fuera_de_lugar, [], "answers out of place after the fault")
        self.assertGreater(sum(v for k, v in despues.por_codigo.items() if k.endswith(":0")), 0,
                           "no request succeeded after the fault")
        self.assertEqual([r for r in revisiones if r[2]], [], "invariants broken")


class ServidorPropio(unittest.TestCase):
    """A database server of the test's own, started with SCRIPT (a scripts/*-test-server.sh),
    the demo on it served by SERVIDOR (a ServidorDemo class), and the server stopped and started
    again on demand. A subclass names the engine (MOTOR, NOMBRE) and the ServidorDemo argument
    that takes the server's port (PARAMETRO_PUERTO)."""

    SERVIDOR = ServidorDemo
    SCRIPT = None
    MOTOR = None
    NOMBRE = None
    PARAMETRO_PUERTO = None

    def setUp(self):
        self.carpeta = tempfile.mkdtemp(prefix=f"deposito-falla-{self.MOTOR}.", dir="/tmp")
        os.chmod(self.carpeta, 0o755)  # as root the server runs as its own user
        self.datos = os.path.join(self.carpeta, "srv")
        inicio = subprocess.run([self.SCRIPT, "start", self.datos], check=False,
                                capture_output=True, text=True)
        if inicio.returncode != 0:
            shutil.rmtree(self.carpeta, ignore_errors=True)
            self.fail(f"{self.NOMBRE} did not start: {inicio.stderr.strip()}")
        puerto = inicio.stdout.strip()
        self.servidor = None
        try:
            self.servidor = self.servir(puerto)
        except BaseException:
            self.tearDown()
            raise

    def servir(self, puerto):
        """The demo served on the server listening on `puerto`."""
        return self.SERVIDOR(motor=self.MOTOR, **{self.PARAMETRO_PUERTO: puerto})

    def tearDown(self):
        if self.servidor:
            self.servidor.borrar()
        subprocess.run([self.SCRIPT, "stop", self.datos], check=False)
        shutil.rmtree(self.carpeta, ignore_errors=True)

    def detener_y_arrancar(self, modo, carga):
        """Stops the server (fast or immediate) while `carga` (a Carga without end) is sending,
        keeps it down until EN_CAIDA requests sent after the stop were answered, starts it
        again, and waits until DE_VUELTA requests sent once it was back were answered (each
        wait at most ESPERA_S); (down, starting, back): the moments it had stopped, it was told
        to start (it was down in between) and it accepted connections again. Between the last
        two it may already serve some requests: the script sees it ready a little after it
        is."""
        print(f"  stopping {self.NOMBRE} ({modo})", flush=True)
        subprocess.run([self.SCRIPT, "halt", self.datos, modo], check=True)
        detenido = time.monotonic()
        esperar_respondidas(carga, detenido, EN_CAIDA, ESPERA_S)
        self.con_el_servidor(detenido=True)
        arranque = time.monotonic()
        subprocess.run([self.SCRIPT, "resume", self.datos], check=True)
        de_vuelta = time.monotonic()
        print(f"  {self.NOMBRE} started again", flush=True)
        esperar_respondidas(carga, de_vuelta, DE_VUELTA, ESPERA_S)
        self.con_el_servidor(detenido=False)
        return detenido, arranque, de_vuelta

    def con_el_servidor(self, detenido):
        """Checks of a test while the server is down (`detenido`) and once it serves again;
        none here."""


@unittest.skipUnless(os.access(os.path.join(PGBIN, "initdb"), os.X_OK),
                     f"no PostgreSQL server programs in {PGBIN}")
class PostgresPropio(ServidorPropio):
    SCRIPT = PG_TEST_SERVER
    MOTOR = POSTGRESQL
    NOMBRE = "PostgreSQL"
    PARAMETRO_PUERTO = "pg_puerto"


@unittest.skipUnless(shutil.which("mariadbd"), "no MariaDB server installed (mariadbd)")
class MariaDbPropio(ServidorPropio):
    SCRIPT = MARIADB_TEST_SERVER
    MOTOR = MARIADB
    NOMBRE = "MariaDB"
    PARAMETRO_PUERTO = "maria_puerto"


class DetenidoEnRafaga:
    """The stopped-server test, mixed into a case with a server of its own (ServidorPropio) and
    FallaDeBase: a fast stop, then an immediate one, each while the devices are sending to the
    working server, and each met by EN_CAIDA requests while the server is down."""

    def test_requests_answer_while_the_server_is_stopped_and_after(self):
        inicial = stock_inicial(self.servidor)
        carga = Carga(self.servidor, DISPOSITIVOS, None, SEMILLA, duracion=DURACION_S,
                      con_fallas=True, admite_500=True, pausa=0.05)
        carga.iniciar()
        paradas = []
        try:
            # The first stop once the devices are at work on the working server.
            esperar_respondidas(carga, 0.0, DE_VUELTA, ESPERA_S)
            for modo in ("fast", "immediate"):
                paradas.append((modo,) + self.detener_y_arrancar(modo, carga))
        finally:
            carga.parar()
        durante = carga.esperar()
        for modo, detenido, arranque, _ in paradas:
            en_caida = [codigo for _, inicio, fin, codigo, _ in durante.respuestas
                        if detenido <= inicio and fin <= arranque]
            print(f"  {modo} stop: {len(en_caida)} requests sent and answered while the server "
                  f"was down")
            self.assertGreaterEqual(len(en_caida), EN_CAIDA,
                                    f"too few requests met the {modo} stop")
        self.revisar_despues(self.servidor, inicial, durante, len(paradas))


class PostgresDetenidoTest(DetenidoEnRafaga, PostgresPropio, FallaDeBase):
    PRUEBA = "falla_postgresql_detenido"


class MariaDbDetenidoTest(DetenidoEnRafaga, MariaDbPropio, FallaDeBase):
    PRUEBA = "falla_mariadb_detenido"


class SqliteBloqueadaTest(FallaDeBase):
    PRUEBA = "falla_sqlite_bloqueada"
    ESPERA_MS = 1500

    def setUp(self):
        self.servidor = ServidorDemo(motor=SQLITE, espera_sqlite_ms=self.ESPERA_MS)

    def tearDown(self):
        self.servidor.borrar()

    def test_requests_answer_while_another_writer_holds_the_database(self):
        inicial = stock_inicial(self.servidor)
        carga = Carga(self.servidor, DISPOSITIVOS, None, SEMILLA, duracion=DURACION_S,
                      con_fallas=True, pausa=0.05)
        carga.iniciar()
        try:
            esperar_respondidas(carga, 0.0, DE_VUELTA, ESPERA_S)
            otra = sqlite3.connect(self.servidor.base, timeout=60, isolation_level=None)
            try:
                otra.execute("BEGIN IMMEDIATE")
                desde = time.monotonic()
                # Held three times the busy timeout, and longer until EN_CAIDA requests sent
                # meanwhile were answered.
                time.sleep(3 * self.ESPERA_MS / 1000)
                esperar_respondidas(carga, desde, EN_CAIDA, ESPERA_S)
                hasta = time.monotonic()
                otra.execute("COMMIT")
            finally:
                otra.close()
            print(f"  write lock held for {hasta - desde:.1f} s", flush=True)
            esperar_respondidas(carga, hasta, DE_VUELTA, ESPERA_S)
        finally:
            carga.parar()
        durante = carga.esperar()
        en_bloqueo = [r for r in durante.respuestas if desde <= r[1] and r[2] <= hasta]
        print(f"  {len(en_bloqueo)} requests sent and answered while the lock was held")
        self.assertGreaterEqual(len(en_bloqueo), EN_CAIDA, "too few requests met the lock")
        # What answered while the lock was held could not have stored anything.
        guardadas = [(accion, round(fin - inicio, 2))
                     for accion, inicio, fin, codigo, _ in durante.respuestas
                     if desde < inicio and fin < hasta and codigo == 0]
        self.assertEqual(guardadas, [], "answered as done while the database was locked")
        self.revisar_despues(self.servidor, inicial, durante, 1)


class Cortador:
    """A TCP relay on 127.0.0.1 between the programs and a database server. Armed with a mode,
    it cuts the next connection that sends COMMIT (a MariaDB client's COM_QUERY "COMMIT"):
    "antes", the commit never reaches the server; "despues", the server's answer to it
    reaches the program, and the program's next packet finds the connection gone, as when
    the server stops right after a commit. (Cutting as soon as the answer is passed on could
    lose it unread: the program would not know whether the commit was done.)"""

    COMMIT = b"\x03COMMIT"

    def __init__(self, puerto_servidor):
        self.destino = ("127.0.0.1", int(puerto_servidor))
        self.escucha = socket.create_server(("127.0.0.1", 0))
        self.puerto = self.escucha.getsockname()[1]
        self.cerrojo = threading.Lock()
        self.modo = None
        self.cortes = 0
        threading.Thread(target=self._aceptar, daemon=True).start()

    def armar(self, modo):
        with self.cerrojo:
            self.modo = modo

    def cerrar(self):
        self.escucha.close()

    def _aceptar(self):
        while True:
            try:
                cliente, _ = self.escucha.accept()
                servidor = socket.create_connection(self.destino, timeout=10)
            except OSError:
                if self.escucha.fileno() == -1:
                    return
                continue
            servidor.settimeout(None)
            par = {"cliente": cliente, "servidor": servidor, "cortar": False}
            threading.Thread(target=self._subida, args=(par,), daemon=True).start()
            threading.Thread(target=self._bajada, args=(par,), daemon=True).start()

    def _cortar(self, par, contar):
        for extremo in (par["cliente"], par["servidor"]):
            try:
                extremo.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            extremo.close()
        if contar:
            with self.cerrojo:
                self.cortes += 1

    def _subida(self, par):
        """Program to server: each client packet comes whole, the client then waits for
        the answer."""
        try:
            while datos := par["cliente"].recv(65536):
                if par["cortar"]:  # the program read the commit's answer and goes on
                    self._cortar(par, True)
                    return
                if datos[4:] == self.COMMIT:
                    with self.cerrojo:
                        modo, self.modo = self.modo, None
                    if modo == "antes":
                        self._cortar(par, True)
                        return
                    par["cortar"] = modo == "despues"
                par["servidor"].sendall(datos)
        except OSError:
            pass
        self._cortar(par, False)

    def _bajada(self, par):
        try:
            while datos := par["servidor"].recv(65536):
                par["cliente"].sendall(datos)
        except OSError:
            pass
        self._cortar(par, False)


class CorteEnConfirmacionTest(MariaDbPropio):
    PRUEBA = "falla_mariadb_corte_confirmacion"
    # (action, where the connection is cut, whether the save is stored and answered done)
    CASOS = [("ingreso", "antes", False), ("ingreso", "despues", True),
             ("pickeo", "antes", False), ("pickeo", "despues", True)]

    def servir(self, puerto):
        self.cortador = Cortador(puerto)
        try:
            return super().servir(self.cortador.puerto)
        except BaseException:
            self.cortador.cerrar()
            raise

    def tearDown(self):
        super().tearDown()
        if hasattr(self, "cortador"):
            self.cortador.cerrar()

    def campos(self, accion):
        if accion == "ingreso":
            return {"codigo": 7101, "articuloCodigo": 1081, "cantidad": 5, "unidades": 1,
                    "caja": "C-01", "ubicacion": "A-01", "categoria": "CAT-SECO", "daniada": 0,
                    "cliente": 1}
        articulo = 1012
        return {"codigo": 40001, "articuloCodigo": articulo, "cantidad": 1, "caja": "CARRO-01",
                "ubicacion": ubicaciones_con_stock(self.servidor)[articulo][0], "cliente": 1}

    def pedir(self, accion, dispositivo):
        ruta, permitidos = ACCIONES[accion]
        pedido = urllib.request.Request(
            self.servidor.url + ruta, data=urllib.parse.urlencode(self.campos(accion)).encode(),
            headers={"Cookie": f"dispositivo={dispositivo}"})
        try:
            with urllib.request.urlopen(pedido, timeout=60) as r:
                estado, texto = r.status, r.read()
        except urllib.error.HTTPError as e:
            estado, texto = e.code, e.read()
        respuesta = revisar_respuesta(estado, texto, permitidos | CODIGOS_DE_FALLA, True)
        return None if respuesta is None else respuesta["codigo"]

    def test_a_save_cut_at_its_commit_answers_done_exactly_when_stored(self):
        registrar_dispositivos(self.servidor, len(self.CASOS))
        violaciones = 0
        for n, (accion, modo, guarda) in enumerate(self.CASOS, 1):
            dispositivo = f"PDA{n}"
            with self.subTest(accion=accion, corte=modo):
                antes = guardado_por_dispositivo(self.servidor).get(dispositivo, {})
                cortes = self.cortador.cortes
                self.cortador.armar(modo)
                codigo = self.pedir(accion, dispositivo)
                self.cortador.armar(None)
                guardado = guardado_por_dispositivo(self.servidor).get(dispositivo, {}) != antes
                print(f"  {accion}, cut {modo} the commit: answer {codigo}, stored {guardado}")
                violaciones += (codigo == 0) != guardado
                self.assertEqual(self.cortador.cortes, cortes + 1, "the connection was not cut")
                self.assertEqual((codigo == 0, guardado), (guarda, guarda),
                                 "(answered done, stored)")
        # The cut connections are gone; a later request opens new ones.
        despues = self.pedir("ingreso", "PDA1")
        escribir_cifras(self.PRUEBA, {"peticiones": len(self.CASOS) + 1,
                                      "fallas_inyectadas": len(self.CASOS),
                                      "filas_revisadas": len(self.CASOS),
                                      "violaciones": violaciones})
        self.assertEqual(despues, 0, "no save done after the cuts")


FALLAS = {"postgresql_detenido": PostgresDetenidoTest, "mariadb_detenido": MariaDbDetenidoTest,
          "mariadb_corte_confirmacion": CorteEnConfirmacionTest,
          "sqlite_bloqueada": SqliteBloqueadaTest}

if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--falla" and sys.argv[2] in FALLAS:
        sys.exit(correr_prueba(FALLAS[sys.argv[2]]))
    unittest.main(verbosity=2)
