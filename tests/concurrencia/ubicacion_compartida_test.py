#!/usr/bin/python3
"""Devices picking one article of one location for two reservations at once
cannot take the location below zero.

Article 3004 is in the packing of reservation 40005 and of outgoing document
60006 (4 each). A relocation (the demo's kind of movement: 24 from B-06 to
A-05) leaves 3 at B-06. Sixteen saves of 1 unit from B-06, eight on each
document, arrive at once: exactly 3 are stored, the others are refused (the
location no longer holds enough), B-06 ends at 0 and the invariants of the
load script hold. On SQLite and, when the run has their servers, on
PostgreSQL and MariaDB, where each document has its own lock and the
article's stock ledger one shared by both documents. Bounded: 16 requests,
each with a timeout. Environment: DEPOSITO_BIN_DIR, DEPOSITO_PG_PORT,
DEPOSITO_PG_PLANTILLA, DEPOSITO_MARIADB_PORT, DEPOSITO_MARIADB_PLANTILLA,
DEPOSITO_CIFRAS.
"""

import json
import os
import sys
import threading
import unittest
import urllib.request

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, AQUI)
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "support"))
from carga import (correr_prueba, escribir_cifras, imprimir_revisiones,  # noqa: E402
                   registrar_dispositivos, revisar_invariantes, stock_inicial)
from servidor_demo import MARIADB, POSTGRESQL, SQLITE, ServidorDemo  # noqa: E402

ARTICULO = 3004
DOCUMENTOS = (40005, 60006)
SAVES = 16
TRASLADO = """
INSERT INTO ZQM00014 (codigo,tipo,articulo,descripcion,cantidad,ubicacion,fecha,tipo_oper,
                      codigo_oper,dispositivo)
VALUES (9001,-1,3004,'Traslado de B-06 a A-05',24.00,'B-06',20241214,4,0,'PDA1');
INSERT INTO ZQM00014 (codigo,tipo,articulo,descripcion,cantidad,ubicacion,fecha,tipo_oper,
                      codigo_oper,dispositivo)
VALUES (9002,1,3004,'Traslado de B-06 a A-05',24.00,'A-05',20241214,4,0,'PDA1');
"""
SALDO = "SELECT SUM(cantidad*tipo) FROM ZQM00014 WHERE articulo = ? AND ubicacion = 'B-06'"


class UbicacionCompartida:
    MOTOR = None

    def setUp(self):
        self.servidor = ServidorDemo(motor=self.MOTOR)
        registrar_dispositivos(self.servidor, 8)
        self.servidor.ejecutar(TRASLADO)

    def tearDown(self):
        self.servidor.borrar()

    def guardar(self, respuestas, i):
        pedido = urllib.request.Request(
            self.servidor.url + "reservas/resSalvoLineaPickeo",
            data=f"codigo={DOCUMENTOS[i % 2]}&articuloCodigo={ARTICULO}&cantidad=1&caja=1&"
                 "ubicacion=B-06&cliente=1".encode(),
            headers={"Cookie": f"dispositivo=PDA{i % 8 + 1}"})
        with urllib.request.urlopen(pedido, timeout=60) as r:
            respuestas[i] = json.loads(r.read().decode("cp1252"))["codigo"]

    def test_picks_of_two_documents_stop_at_the_stock_of_the_location(self):
        self.assertEqual(self.servidor.consultar(SALDO, ARTICULO), [(3.0,)])
        inicial = stock_inicial(self.servidor)
        respuestas = [None] * SAVES
        hilos = [threading.Thread(target=self.guardar, args=(respuestas, i))
                 for i in range(SAVES)]
        for h in hilos:
            h.start()
        for h in hilos:
            h.join()
        print(f"{self.MOTOR}: answers {sorted(respuestas, key=str)}")
        revisiones = revisar_invariantes(self.servidor, inicial)
        imprimir_revisiones(revisiones)
        escribir_cifras(f"concurrencia_ubicacion_compartida_{self.MOTOR}",
                        {"peticiones": SAVES,
                         "filas_revisadas": sum(f for _, f, _ in revisiones),
                         "violaciones": sum(v for _, _, v in revisiones)})
        self.assertEqual(respuestas.count(0), 3)
        self.assertTrue(all(r in (0, 7, 8) for r in respuestas), respuestas)
        self.assertEqual(self.servidor.consultar(SALDO, ARTICULO), [(0.0,)])
        self.assertEqual([r for r in revisiones if r[2]], [], "invariants broken")


class SqliteTest(UbicacionCompartida, unittest.TestCase):
    MOTOR = SQLITE


@unittest.skipUnless(os.environ.get("DEPOSITO_PG_PORT"),
                     "no PostgreSQL server in this run (DEPOSITO_PG_PORT is not set)")
class PostgresTest(UbicacionCompartida, unittest.TestCase):
    MOTOR = POSTGRESQL


@unittest.skipUnless(os.environ.get("DEPOSITO_MARIADB_PORT"),
                     "no MariaDB server in this run (DEPOSITO_MARIADB_PORT is not set)")
class MariaDbTest(UbicacionCompartida, unittest.TestCase):
    MOTOR = MARIADB


MOTORES = {SQLITE: SqliteTest, POSTGRESQL: PostgresTest, MARIADB: MariaDbTest}

if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--motor" and sys.argv[2] in MOTORES:
        sys.exit(correr_prueba(MOTORES[sys.argv[2]]))
    unittest.main(verbosity=2)
