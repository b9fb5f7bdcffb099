#!/usr/bin/python3
"""The database failing under devices at once.

PostgresDetenidoTest: a PostgreSQL server of the test's own is stopped twice
in the middle of a burst (fast: connections ended; immediate: the server
quits and recovers at its next start) and started again each time.
SqliteBloqueadaTest: another connection holds the SQLite database's write
lock three times as long as the data sources' busy timeout during a burst.

In both, every request answers within a device's wait (none hangs): the JSON
of its action, with error 400 or 404 where the database failed (on
PostgreSQL also the status-500 page of a failure no check catches). While
the SQLite lock is held no write answers as done. Afterwards requests
succeed again and the invariants of the load script hold.

Bounded: 8 devices, 30 and 10 requests each, a few seconds of fault.
Environment: DEPOSITO_BIN_DIR (the built programs), DEPOSITO_CIFRAS.
"""

import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, AQUI)
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "support"))
from carga import (Carga, correr_prueba, escribir_cifras, esperar_enviadas,  # noqa: E402
                   imprimir_respuestas, imprimir_revisiones, revisar_carga, stock_inicial)
from servidor_demo import POSTGRESQL, RAIZ, SQLITE, ServidorDemo  # noqa: E402

PG_TEST_SERVER = os.path.join(RAIZ, "scripts", "pg-test-server.sh")
PGBIN = os.environ.get("PGBIN", "/usr/lib/postgresql/15/bin")
DISPOSITIVOS = 8
PETICIONES = 30
PETICIONES_DESPUES = 10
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


@unittest.skipUnless(os.access(os.path.join(PGBIN, "initdb"), os.X_OK),
                     f"no PostgreSQL server programs in {PGBIN}")
class PostgresPropio(unittest.TestCase):
    """A PostgreSQL server of the test's own, the demo on it served by SERVIDOR (a ServidorDemo
    class), and the server stopped and started again on demand."""

    SERVIDOR = ServidorDemo

    def setUp(self):
        self.carpeta = tempfile.mkdtemp(prefix="deposito-falla-pg.", dir="/tmp")
        os.chmod(self.carpeta, 0o755)  # the server may run as the postgres user
        self.datos = os.path.join(self.carpeta, "srv")
        puerto = subprocess.run([PG_TEST_SERVER, "start", self.datos], check=True,
                                capture_output=True, text=True).stdout.strip()
        self.servidor = None
        try:
            self.servidor = self.SERVIDOR(motor=POSTGRESQL, pg_puerto=puerto)
        except BaseException:
            self.tearDown()
            raise

    def tearDown(self):
        if self.servidor:
            self.servidor.borrar()
        subprocess.run([PG_TEST_SERVER, "stop", self.datos], check=False)
        shutil.rmtree(self.carpeta, ignore_errors=True)

    def detener_y_arrancar(self, modo):
        """Stops the server, keeps it down 2 s and starts it again; (down, back): the moments it
        had stopped and it accepted connections again."""
        print(f"  stopping PostgreSQL ({modo})", flush=True)
        subprocess.run([PG_TEST_SERVER, "halt", self.datos, modo], check=True)
        detenido = time.monotonic()
        time.sleep(2)
        subprocess.run([PG_TEST_SERVER, "resume", self.datos], check=True)
        print("  PostgreSQL started again", flush=True)
        return detenido, time.monotonic()


class PostgresDetenidoTest(PostgresPropio, FallaDeBase):
    PRUEBA = "falla_postgresql_detenido"

    def test_requests_answer_while_the_server_is_stopped_and_after(self):
        inicial = stock_inicial(self.servidor)
        carga = Carga(self.servidor, DISPOSITIVOS, PETICIONES, SEMILLA, con_fallas=True,
                      admite_500=True, pausa=0.05)
        carga.iniciar()
        esperar_enviadas(carga, DISPOSITIVOS * PETICIONES // 5)
        self.detener_y_arrancar("fast")
        esperar_enviadas(carga, DISPOSITIVOS * PETICIONES // 2)
        self.detener_y_arrancar("immediate")
        durante = carga.esperar()
        self.revisar_despues(self.servidor, inicial, durante, 2)


class SqliteBloqueadaTest(FallaDeBase):
    PRUEBA = "falla_sqlite_bloqueada"
    ESPERA_MS = 1500

    def setUp(self):
        self.servidor = ServidorDemo(motor=SQLITE, espera_sqlite_ms=self.ESPERA_MS)

    def tearDown(self):
        self.servidor.borrar()

    def test_requests_answer_while_another_writer_holds_the_database(self):
        inicial = stock_inicial(self.servidor)
        carga = Carga(self.servidor, DISPOSITIVOS, PETICIONES, SEMILLA, con_fallas=True,
                      pausa=0.05)
        carga.iniciar()
        esperar_enviadas(carga, DISPOSITIVOS * PETICIONES // 5)
        otra = sqlite3.connect(self.servidor.base, timeout=60, isolation_level=None)
        try:
            otra.execute("BEGIN IMMEDIATE")
            desde = time.monotonic()
            print(f"  write lock held for {3 * self.ESPERA_MS} ms", flush=True)
            time.sleep(3 * self.ESPERA_MS / 1000)
            hasta = time.monotonic()
            otra.execute("COMMIT")
        finally:
            otra.close()
        durante = carga.esperar()
        # What answered while the lock was held could not have stored anything.
        guardadas = [(accion, round(fin - inicio, 2))
                     for accion, inicio, fin, codigo, _ in durante.respuestas
                     if desde < inicio and fin < hasta and codigo == 0]
        self.assertEqual(guardadas, [], "answered as done while the database was locked")
        self.revisar_despues(self.servidor, inicial, durante, 1)


FALLAS = {"postgresql_detenido": PostgresDetenidoTest, "sqlite_bloqueada": SqliteBloqueadaTest}

if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--falla" and sys.argv[2] in FALLAS:
        sys.exit(correr_prueba(FALLAS[sys.argv[2]]))
    unittest.main(verbosity=2)
