#!/usr/bin/python3
"""The demo warehouse on SQLite, PostgreSQL and MariaDB, through lighttpd.

One fixed sequence of device requests (lists, lines loads in every state and
order, box totals and counters, picks and received lines saved by code and by
barcode and undone, over-picks, texts outside ASCII, requests that fail) goes
to the three engines, each with the demo loaded and the same few rows added
(a client name that two clients share, a location emptied by movements that
REAL sums leave a residue of); every answer, its `log` member aside, is the
same byte for byte on all three, and so are the rows the sequence leaves.
The data access behind the actions differs between the engines in the places
this covers: grouped statements ordered by an article column, NULLs in an
order, a sub-select that meets two rows, sums of REAL quantities.

On MariaDB besides: every table of the loaded database has a primary key, and
SELECT * returns the columns the programs know, the keys added for replication
hidden; the counters table the programs would create there exists already
with its key and gets the programs' rows.

Environment: DEPOSITO_BIN_DIR, DEPOSITO_PG_PORT and DEPOSITO_MARIADB_PORT
(exit status 77 without either), DEPOSITO_CIFRAS.
"""

import glob
import os
import re
import sqlite3
import sys
import unittest
import urllib.error
import urllib.request
from urllib.parse import urlencode

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.dirname(os.path.dirname(AQUI))
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "support"))
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "concurrencia"))
sys.path.insert(0, os.path.join(RAIZ, "bench"))
from carga import escribir_cifras  # noqa: E402
from medir_acciones import ACCIONES  # noqa: E402
from servidor_demo import MARIADB, POSTGRESQL, SQLITE, ServidorDemo  # noqa: E402

# Rows added to the demo on every engine before the sequence, in the same statements: a second
# client of an existing name, a location whose REAL movements sum to a residue, articles expected
# in 7101 at more than one priority (the first priority counts).
AGREGADOS = """
INSERT INTO PXD00004 (cod, nombre) VALUES (9, 'Distribuidora Norte S.A.');
INSERT INTO ZQM00014 (codigo, tipo, articulo, descripcion, cantidad, ubicacion, fecha,
    tipo_oper, codigo_oper, dispositivo)
    VALUES (990001, 1, 1026, 'residuo', 1.1, 'Z-99', 20260101, 0, 0, 'PDA9');
INSERT INTO ZQM00014 (codigo, tipo, articulo, descripcion, cantidad, ubicacion, fecha,
    tipo_oper, codigo_oper, dispositivo)
    VALUES (990002, 1, 1026, 'residuo', 2.2, 'Z-99', 20260101, 0, 0, 'PDA9');
INSERT INTO ZQM00014 (codigo, tipo, articulo, descripcion, cantidad, ubicacion, fecha,
    tipo_oper, codigo_oper, dispositivo)
    VALUES (990003, -1, 1026, 'residuo', 3.3, 'Z-99', 20260101, 0, 0, 'PDA9');
INSERT INTO ZQM00004 (codigo, articulo, prioridad, cantidad) VALUES (7101, 1086, 2, 99);
INSERT INTO ZQM00004 (codigo, articulo, prioridad, cantidad) VALUES (7101, 1087, 3, 77);
INSERT INTO ZQM00004 (codigo, articulo, prioridad, cantidad) VALUES (7101, 1087, 2, 55);
""" + "".join(
    # Picks of another device on more articles of a document: lists of them come grouped by
    # article, in an order the engine chose unless the statement orders them.
    "INSERT INTO ZQM00006 (codigo, orden, estado, articulo, caja, cantidad, unidades, dispositivo,"
    f" ubicacion, categoria) VALUES (40002, {100 + i}, 3, {articulo}, 'CARRO-09', 1, 1, 'PDA9',"
    " 'A-01', NULL);\n"
    for i, articulo in enumerate((1051, 1003, 1077, 1019, 1042, 1066, 1011, 1090, 1030, 1058,
                                  2041, 3063)))

# The sequence after the benchmark's actions, in order (each save before its undo). Texts
# are sent in Windows-1252, as the devices send them.
OTRAS = [
    ("reservas", "cargo", "POST", {"codigo": 40002, "orderBy": "codigo", "todos": "S"}),
    ("reservas", "cargo", "POST",
     {"codigo": 40002, "orderBy": "codigo", "orderByDesc": 1, "todos": "S"}),
    ("reservas", "cargo", "POST", {"codigo": 40002, "orderBy": "codartcliA"}),
    ("reservas", "cargo", "POST", {"codigo": 40002, "orderBy": "orden"}),
    ("reservas", "cargo", "POST", {"codigo": 40002, "orderBy": "columna_que_no_existe"}),
    ("reservas", "cargo", "POST", {"codigo": 60001, "todos": "S"}),
    ("reservas", "cargo", "POST", {"codigo": 40001, "orderBy": "nombrea", "orderByDesc": 1}),
    ("reservas", "cargo", "POST", {"codigo": 99999}),
    ("reservas", "resSalvoLineaPickeo", "POST",
     {"codigo": 60001, "articuloCodigo": 1035, "cantidad": 1, "caja": "CARRO-Ñ",
      "ubicacion": "d-10", "cliente": 1}),
    ("reservas", "getCantidadDeArticulosEnCaja", "GET", {"codigo": 60001, "caja": "CARRO-Ñ"}),
    ("reservas", "doy_cajas", "POST", {"codigo": 60001}),
    ("reservas", "cargo", "POST", {"codigo": 60001, "caja": "CARRO-Ñ", "todos": "S"}),
    ("reservas", "salidasCargoDocumentos", "GET", {}),
    ("reservas", "borrar_pickeos", "POST",
     {"codigo": 60001, "articuloCodigo": 1035, "caja": "CARRO-Ñ"}),
    ("reservas", "resSalvoLineaPickeo", "POST",
     {"codigo": 40002, "articulo": "7791037000264", "clienteNombre": "Distribuidora Norte S.A.",
      "cantidad": 1, "caja": "CARRO-01", "ubicacion": "C-07", "cliente": 1}),
    ("reservas", "resSalvoLineaPickeo", "POST",
     {"codigo": 40002, "articuloCodigo": 1026, "cantidad": 999, "caja": "CARRO-01",
      "ubicacion": "C-07", "cliente": 1}),
    ("reservas", "resSalvoLineaPickeo", "POST",
     {"codigo": 40002, "articuloCodigo": 1026, "cantidad": 1, "caja": "CARRO-01",
      "ubicacion": "Z-99", "cliente": 1}),
    ("reservas", "cargo", "POST", {"codigo": 40002, "orderBy": "ubicacion", "todos": "S"}),
    ("reservas", "reservaCargoDocumentos", "GET", {}),
    ("reservas", "borrar_pickeos", "POST",
     {"codigo": 40002, "articuloCodigo": 1026, "caja": "CARRO-01"}),
    ("ingresos", "cargoDocumentos", "GET", {}),
    ("ingresos", "cargo", "POST", {"codigo": 7105, "caja": "C-01", "orderBy": "orden"}),
    ("ingresos", "cargo", "POST", {"codigo": 7101, "caja": "C-01", "orderBy": "codigo"}),
    ("ingresos", "cargo", "POST",
     {"codigo": 7101, "caja": "C-01", "orderBy": "nombrea", "orderByDesc": 1}),
    ("ingresos", "salvoLinea", "POST",
     {"codigo": 7101, "articuloCodigo": 1081, "cantidad": 1, "unidades": 1, "caja": "C-Ñ",
      "ubicacion": "", "categoria": "", "daniada": 0, "cliente": 1}),
    ("ingresos", "salvoLinea", "POST",
     {"codigo": 7101, "articuloCodigo": 1081, "cantidad": 3, "unidades": 1, "caja": "C-Ñ",
      "ubicacion": "", "categoria": "CAT-FRAGIL", "daniada": 1, "cliente": 1}),
    ("ingresos", "salvoLinea", "POST",
     {"codigo": 7101, "articulo": "7791037000264", "cantidad": 2, "unidades": 1,
      "caja": "C-Ñ", "ubicacion": "", "categoria": "", "daniada": 0, "cliente": 1}),
    # 1085 is expected twice in 7101, at priorities 1 and 2: the first counts.
    ("ingresos", "salvoLinea", "POST",
     {"codigo": 7101, "articuloCodigo": 1085, "cantidad": 1, "unidades": 1, "caja": "C-Ñ",
      "ubicacion": "", "categoria": "", "daniada": 0, "cliente": 1}),
    ("ingresos", "salvoLinea", "POST",
     {"codigo": 7101, "articuloCodigo": 1087, "cantidad": 1, "unidades": 1, "caja": "C-Ñ",
      "ubicacion": "", "categoria": "", "daniada": 0, "cliente": 1}),
    ("ingresos", "getCantidadDePickeosDeDispositivo", "GET",
     {"codigo": 7101, "articuloCodigo": 1081, "caja": "C-Ñ"}),
    ("ingresos", "getCantidadDeArticulosEnCaja", "GET", {"codigo": 7101, "caja": "C-Ñ"}),
    ("ingresos", "cargo", "POST", {"codigo": 7101, "caja": "C-Ñ", "orderBy": "orden"}),
    ("ingresos", "doy_cajas", "POST", {"codigo": 7101}),
    ("ingresos", "cargo", "POST", {"codigo": 7101, "caja": "C-Ñ", "orderBy": "orden"}),
    ("ingresos", "borro_linea", "POST", {"codigo": 7101, "articuloCodigo": 1081, "caja": "C-Ñ"}),
    ("ingresos", "borro_linea", "POST", {"codigo": 7101, "articuloCodigo": 1085, "caja": "C-Ñ"}),
    ("ingresos", "borro_linea", "POST", {"codigo": 7101, "articuloCodigo": 1087, "caja": "C-Ñ"}),
    ("ingresos", "cargoDocumentos", "GET", {}),
]

# The rows the sequence writes, compared between the engines at the end: (table, columns in
# the order compared, the columns that order the rows).
FILAS = [
    ("ZQM00006", "codigo, orden, estado, articulo, caja, cantidad, unidades, dispositivo, "
     "ubicacion, categoria", "codigo, orden"),
    ("ZQM00003", "codigo, orden, estado, articulo, caja, cantidad, unidades, dispositivo, "
     "ubicado, ubicacion, categoria, daniada", "codigo, orden"),
    ("ZQM00014", "codigo, tipo, articulo, cantidad, ubicacion, tipo_oper, codigo_oper, "
     "dispositivo", "codigo"),
    ("ZQM00005", "codigo, estado", "codigo"),
    ("ZQM00017", "articulo, ubicacion, ubicacion_nula, saldo",
     "articulo, ubicacion, ubicacion_nula"),
    ("ZQM00041", "cliente, cantidading, cantidadres, cantidadsal", "cliente"),
]

# The columns of the tables that the programs create themselves on the other
# engines (their CREATE statements), when SQLite does not hold them.
COLUMNAS_CREADAS = {
    "ZQM00041": ["cliente", "cantidading", "cantidadres", "cantidadsal"],
    "TABLESUPDATE": ["tabla", "vigencia"],
    # Only MariaDB's saves lock by writing a row (SQLite and PostgreSQL need no table).
    "ZQMBLOQUEOS": ["clase", "clave", "veces"],
}


def tablas_creadas():
    """The tables the MariaDB schema and the module's steps create, and the steps' record."""
    archivos = [os.path.join(RAIZ, "db", "mariadb", "schema.sql")] + sorted(
        glob.glob(os.path.join(RAIZ, "db", "mariadb", "modulo", "*.sql")))
    tablas = {"ZQMESQUEMA"}
    for archivo in archivos:
        with open(archivo, encoding="utf-8") as f:
            tablas |= set(re.findall(r"^CREATE TABLE (?:IF NOT EXISTS )?(\w+)", f.read(), re.M))
    return tablas


def sin_log(cuerpo):
    """The answer without its `log` member (the lines between ',"log": [' and ']'), whose
    times and data source names differ from run to run and engine to engine."""
    lineas = cuerpo.split("\r\n")
    if ',"log": [' not in lineas:
        return cuerpo
    inicio = lineas.index(',"log": [')
    fin = lineas.index("]", inicio)
    return "\r\n".join(lineas[:inicio] + lineas[fin + 1:])


def pedir(servidor, programa, accion, metodo, campos):
    """The answer of one request through lighttpd, as the bytes came, its `log`
    member removed; of `default`, the word before the program folder."""
    texto = urlencode(campos, encoding="cp1252")
    url = f"{servidor.url}{programa}/{accion}"
    if metodo == "GET" and texto:
        url += "?" + texto
    pedido = urllib.request.Request(url, data=texto.encode() if metodo == "POST" else None,
                                    headers={"Cookie": "dispositivo=PDA1"})
    try:
        with urllib.request.urlopen(pedido, timeout=60) as r:
            estado, cuerpo = r.status, r.read()
    except urllib.error.HTTPError as e:
        estado, cuerpo = e.code, e.read()
    if accion == "default":
        return estado, cuerpo.split(b" ", 1)[0]  # "Probando" and the program folder
    if estado == 500:
        # The status-500 page quotes the failure, a statement's in the engine's own words.
        return estado, b"(the engine's message)"
    return estado, sin_log(cuerpo.decode("cp1252")).encode("cp1252")


def normal(valor):
    """A stored value as the three engines' clients print it alike: numbers to 4 decimals."""
    if valor is None:
        return None
    try:
        return f"{float(valor):.4f}"
    except (TypeError, ValueError):
        return str(valor)


class MotoresDemoTest(unittest.TestCase):
    peticiones = 0
    violaciones = 0

    @classmethod
    def setUpClass(cls):
        cls.servidores = {}
        try:
            for motor in (SQLITE, POSTGRESQL, MARIADB):
                cls.servidores[motor] = ServidorDemo(motor=motor)
                cls.servidores[motor].ejecutar(AGREGADOS)
        except BaseException:
            cls.tearDownClass()
            raise
        cls.sqlite = cls.servidores[SQLITE]
        cls.maria = cls.servidores[MARIADB]

    @classmethod
    def tearDownClass(cls):
        for servidor in cls.servidores.values():
            servidor.borrar()
        escribir_cifras("motores_demo", {"peticiones": cls.peticiones,
                                         "violaciones": cls.violaciones})

    def tablas(self):
        return [t for (t,) in self.maria.consultar(
            "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() "
            "ORDER BY table_name")]

    def assertIguales(self, que, por_motor):
        """Every engine's `que` equals SQLite's."""
        for motor, valor in por_motor.items():
            if valor != por_motor[SQLITE]:
                type(self).violaciones += 1
            with self.subTest(f"{que} on {motor}"):
                self.assertEqual(valor, por_motor[SQLITE])

    def test_0_one_sequence_answers_alike_on_the_three_engines(self):
        codigos = []
        for pedido in ACCIONES + OTRAS:
            programa, accion, _, campos = pedido
            respuestas = {m: pedir(s, *pedido) for m, s in self.servidores.items()}
            type(self).peticiones += len(respuestas)
            estado, cuerpo = respuestas[SQLITE]
            codigos.append(estado if estado != 200 or accion == "default" else
                           cuerpo.rsplit(b'"codigo": ', 1)[-1].split(b"\r\n", 1)[0].decode())
            self.assertIguales(f"{programa} /{accion} {campos}", respuestas)
        print(f"answers on SQLite (HTTP status, or the JSON's codigo): {codigos}")

    @staticmethod
    def filas(servidor, tabla, columnas, orden):
        """The rows of `tabla`, each value normal(); the test clients print NULL and the empty
        text alike, so which values are NULL is asked apart."""
        valores = servidor.consultar(f"SELECT {columnas} FROM {tabla} ORDER BY {orden}")
        nulos = servidor.consultar(
            "SELECT " + ", ".join(f"CASE WHEN {c} IS NULL THEN 1 ELSE 0 END"
                                  for c in columnas.split(", ")) +
            f" FROM {tabla} ORDER BY {orden}")
        return [tuple(None if int(nulo) else normal("" if v is None else v)
                      for v, nulo in zip(fila, fila_nulos))
                for fila, fila_nulos in zip(valores, nulos)]

    def test_1_the_sequence_leaves_the_same_rows(self):
        for tabla, columnas, orden in FILAS:
            self.assertIguales(tabla, {m: self.filas(s, tabla, columnas, orden)
                                       for m, s in self.servidores.items()})

    def test_2_every_table_has_a_primary_key_and_its_columns(self):
        sin_clave = self.maria.consultar(
            "SELECT t.table_name FROM information_schema.tables t "
            "WHERE t.table_schema = DATABASE() AND NOT EXISTS ("
            " SELECT 1 FROM information_schema.table_constraints c"
            " WHERE c.table_schema = t.table_schema AND c.table_name = t.table_name"
            " AND c.constraint_type = 'PRIMARY KEY')")
        self.assertEqual(sin_clave, [])
        tablas = self.tablas()
        self.assertEqual(set(tablas), tablas_creadas())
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
        # The lines loads of test 0 met clients without a counter row.
        self.assertGreater(self.maria.consultar("SELECT COUNT(*) FROM ZQM00041")[0][0], 0)
        self.assertEqual(self.maria.consultar(
            "SELECT column_name FROM information_schema.key_column_usage "
            "WHERE table_schema = DATABASE() AND table_name = 'ZQM00041' "
            "AND constraint_name = 'PRIMARY'"), [("fila",)])


def main():
    for variable in ("DEPOSITO_PG_PORT", "DEPOSITO_MARIADB_PORT"):
        if not os.environ.get(variable):
            print(f"SKIP - {variable} is not set (no server)")
            return 77
    resultado = unittest.main(exit=False, verbosity=2).result
    return 0 if resultado.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
