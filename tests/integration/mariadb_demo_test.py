#!/usr/bin/python3
"""The demo warehouse on a MariaDB server, through lighttpd.

Each action of both programs (the device PDA1's requests of the benchmark
suite: lists, lines loads, box totals, a pick saved and removed, a received
line saved and deleted) answers error code 0 on MariaDB and the same answer,
its `log` member aside, as on SQLite; so do further requests on other paths
of the actions (an outgoing document, a pick by barcode, an over-pick, a
client that asks for categories, texts outside ASCII), whatever their code. Every table of the loaded MariaDB
database has a primary key, and SELECT * returns the columns the programs
know, the keys added for replication hidden. The counters table the programs
would create there exists already with its key and gets the programs' rows.

Environment: DEPOSITO_BIN_DIR, DEPOSITO_MARIADB_PORT (exit status 77 without
it), DEPOSITO_CIFRAS.
"""

import json
import os
import sqlite3
import sys
import unittest
import urllib.request
from urllib.parse import urlencode

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.dirname(os.path.dirname(AQUI))
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "support"))
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "concurrencia"))
sys.path.insert(0, os.path.join(RAIZ, "bench"))
from carga import escribir_cifras  # noqa: E402
from medir_acciones import ACCIONES  # noqa: E402
from servidor_demo import MARIADB, SQLITE, ServidorDemo  # noqa: E402

# Requests on further paths of the actions, in order (each save before its
# undo): their answers, errors included, must be those of SQLite. Texts are
# sent in Windows-1252, as the devices send them.
OTRAS = [
    ("reservas", "cargo", "POST", {"codigo": 60001, "todos": "S"}),
    ("reservas", "cargo", "POST", {"codigo": 40001, "orderBy": "nombrea", "orderByDesc": 1}),
    ("reservas", "resSalvoLineaPickeo", "POST",
     {"codigo": 60001, "articuloCodigo": 1035, "cantidad": 1, "caja": "CARRO-Ñ",
      "ubicacion": "d-10", "cliente": 1}),
    ("reservas", "getCantidadDeArticulosEnCaja", "GET", {"codigo": 60001, "caja": "CARRO-Ñ"}),
    ("reservas", "doy_cajas", "POST", {"codigo": 60001}),
    ("reservas", "borrar_pickeos", "POST",
     {"codigo": 60001, "articuloCodigo": 1035, "caja": "CARRO-Ñ"}),
    ("reservas", "resSalvoLineaPickeo", "POST",
     {"codigo": 40002, "articulo": "7791037000264", "clienteNombre": "Distribuidora Norte S.A.",
      "cantidad": 1, "caja": "CARRO-01", "ubicacion": "C-07", "cliente": 1}),
    ("reservas", "resSalvoLineaPickeo", "POST",
     {"codigo": 40002, "articuloCodigo": 1026, "cantidad": 999, "caja": "CARRO-01",
      "ubicacion": "C-07", "cliente": 1}),
    ("reservas", "borrar_pickeos", "POST",
     {"codigo": 40002, "articuloCodigo": 1026, "caja": "CARRO-01"}),
    ("ingresos", "cargo", "POST", {"codigo": 7105, "caja": "C-01", "orderBy": "orden"}),
    ("ingresos", "salvoLinea", "POST",
     {"codigo": 7101, "articuloCodigo": 1081, "cantidad": 1, "unidades": 1, "caja": "C-Ñ",
      "ubicacion": "", "categoria": "", "daniada": 0, "cliente": 1}),
    ("ingresos", "salvoLinea", "POST",
     {"codigo": 7101, "articuloCodigo": 1081, "cantidad": 3, "unidades": 1, "caja": "C-Ñ",
      "ubicacion": "", "categoria": "CAT-FRAGIL", "daniada": 1, "cliente": 1}),
    ("ingresos", "getCantidadDePickeosDeDispositivo", "GET",
     {"codigo": 7101, "articuloCodigo": 1081, "caja": "C-Ñ"}),
    ("ingresos", "doy_cajas", "POST", {"codigo": 7101}),
    ("ingresos", "borro_linea", "POST", {"codigo": 7101, "articuloCodigo": 1081, "caja": "C-Ñ"}),
]

# Actions that fail on MariaDB for a difference between the engines, with the
# reason; each is checked to still fail, so that a fix shows up here.
# (program, action) -> reason
FALLAS_CONOCIDAS = {}

# The columns of the tables that the programs create themselves on the other
# engines (their CREATE statements), when SQLite does not hold them.
COLUMNAS_CREADAS = {
    "ZQM00041": ["cliente", "cantidading", "cantidadres", "cantidadsal"],
    "TABLESUPDATE": ["tabla", "vigencia"],
    # Only MariaDB's saves lock by writing a row (SQLite and PostgreSQL need no table).
    "ZQMBLOQUEOS": ["clase", "clave", "veces"],
}


def pedir(servidor, programa, accion, metodo, campos):
    """The answer of one request through lighttpd: the JSON document, its
    `log` member removed, or the plain text of a non-JSON answer."""
    texto = urlencode(campos, encoding="cp1252")
    url = f"{servidor.url}{programa}/{accion}"
    if metodo == "GET" and texto:
        url += "?" + texto
    pedido = urllib.request.Request(url, data=texto.encode() if metodo == "POST" else None,
                                    headers={"Cookie": "dispositivo=PDA1"})
    with urllib.request.urlopen(pedido, timeout=60) as r:
        cuerpo = r.read().decode("cp1252")
    if accion == "default":
        return cuerpo.split(" ", 1)[0]  # "Probando" and the program folder
    documento = json.loads(cuerpo)
    documento.pop("log", None)
    return documento


class DemoMariaDBTest(unittest.TestCase):
    peticiones = 0
    violaciones = 0

    @classmethod
    def setUpClass(cls):
        cls.maria = ServidorDemo(motor=MARIADB)
        try:
            cls.sqlite = ServidorDemo(motor=SQLITE)
        except BaseException:
            cls.maria.borrar()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.maria.borrar()
        cls.sqlite.borrar()
        escribir_cifras("mariadb_demo", {"peticiones": cls.peticiones,
                                         "violaciones": cls.violaciones})

    def tablas(self):
        return [t for (t,) in self.maria.consultar(
            "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() "
            "ORDER BY table_name")]

    def en_ambas(self, pedido):
        """The answers to one request on MariaDB and on SQLite."""
        type(self).peticiones += 2
        return pedir(self.maria, *pedido), pedir(self.sqlite, *pedido)

    def assertIgual(self, en_maria, en_sqlite):
        if en_maria != en_sqlite:
            type(self).violaciones += 1
        self.assertEqual(en_maria, en_sqlite)

    def test_0_every_action_answers_on_mariadb_as_on_sqlite(self):
        for pedido in ACCIONES:
            programa, accion = pedido[:2]
            with self.subTest(f"{programa} /{accion}"):
                en_maria, en_sqlite = self.en_ambas(pedido)
                razon = FALLAS_CONOCIDAS.get((programa, accion))
                if razon:
                    print(f"EXPECTED FAILURE {programa} /{accion} on MariaDB: {razon}")
                    self.assertNotEqual(en_maria, en_sqlite,
                                        f"{programa} /{accion} now answers as on SQLite: "
                                        "remove it from FALLAS_CONOCIDAS")
                    continue
                if isinstance(en_maria, dict):
                    self.assertEqual(en_maria.get("codigo"), 0, en_maria)
                self.assertIgual(en_maria, en_sqlite)

    def test_1_further_requests_answer_on_mariadb_as_on_sqlite(self):
        codigos = []
        for pedido in OTRAS:
            with self.subTest(f"{pedido[0]} /{pedido[1]} {pedido[3]}"):
                en_maria, en_sqlite = self.en_ambas(pedido)
                codigos.append(en_maria.get("codigo"))
                self.assertIgual(en_maria, en_sqlite)
        print(f"answer codes of the further requests: {codigos}")

    def test_2_every_table_has_a_primary_key_and_its_columns(self):
        sin_clave = self.maria.consultar(
            "SELECT t.table_name FROM information_schema.tables t "
            "WHERE t.table_schema = DATABASE() AND NOT EXISTS ("
            " SELECT 1 FROM information_schema.table_constraints c"
            " WHERE c.table_schema = t.table_schema AND c.table_name = t.table_name"
            " AND c.constraint_type = 'PRIMARY KEY')")
        self.assertEqual(sin_clave, [])
        tablas = self.tablas()
        self.assertEqual(len(tablas), 25, tablas)
        conexion = sqlite3.connect(self.sqlite.base)
        try:
            for tabla in tablas:
                with self.subTest(tabla):
                    try:
                        esperadas = [d[0] for d in conexion.execute(
                            f"SELECT * FROM {tabla} LIMIT 0").description]
                    except sqlite3.OperationalError:
                        esperadas = COLUMNAS_CREADAS[tabla]
                    self.assertEqual(self.columnas(tabla), esperadas)
        finally:
            conexion.close()

    def columnas(self, tabla):
        """The columns SELECT * returns on MariaDB."""
        fila = self.maria.consultar(
            f"SELECT GROUP_CONCAT(column_name ORDER BY ordinal_position) FROM "
            f"information_schema.columns WHERE table_schema = DATABASE() AND table_name = '{tabla}' "
            "AND extra NOT LIKE '%INVISIBLE%'")
        return fila[0][0].split(",")

    def test_3_the_counters_table_keeps_its_key_and_gets_the_programs_rows(self):
        # The lines loads of test 1 met clients without a counter row.
        self.assertGreater(self.maria.consultar("SELECT COUNT(*) FROM ZQM00041")[0][0], 0)
        self.assertEqual(self.maria.consultar(
            "SELECT column_name FROM information_schema.key_column_usage "
            "WHERE table_schema = DATABASE() AND table_name = 'ZQM00041' "
            "AND constraint_name = 'PRIMARY'"), [("fila",)])


def main():
    if not os.environ.get("DEPOSITO_MARIADB_PORT"):
        print("SKIP - DEPOSITO_MARIADB_PORT is not set (no MariaDB server)")
        return 77
    resultado = unittest.main(exit=False, verbosity=2).result
    return 0 if resultado.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
