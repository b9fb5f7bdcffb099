#!/usr/bin/python3
"""The operators' command `deposito` against real databases: SQLite, and
PostgreSQL and MariaDB on the servers of DEPOSITO_PG_PORT and
DEPOSITO_MARIADB_PORT when the run has them.

    tests/integration/deposito_test.py [Clase ...]

- instalar on a database holding only the host system's tables makes the
  module's, and a second run changes nothing; two runs at once run each step
  once; it brings a database of the
  previous version up to date (one installed to version 1, and one whose
  first tables were made before the command kept its record); it refuses a
  database without host tables and one newer than itself, changing nothing;
- a demo database upgraded that way answers the engines test's request
  sequence byte for byte as a freshly loaded demo does, and leaves the same
  rows;
- devices and assignments: what the device lists then show, and each
  unknown name, document or kind refused with its reason;
- verificar passes on the demo and reports each planted violation, changing
  nothing;
- respaldo copies a SQLite database while devices save picks and lines, and
  verificar passes on each copy; on the servers it names their tools;
- diario shows the journal rows real requests wrote, filtered by device,
  document, article and time span and bounded by its limit; --purgar removes
  the keys and journal rows past the site's retention and nothing else.

Exit status: 0 passed, 1 failed. Environment: DEPOSITO_BIN_DIR,
DEPOSITO_PG_PORT, DEPOSITO_MARIADB_PORT.
"""

import glob
import itertools
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.dirname(os.path.dirname(AQUI))
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "support"))
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "concurrencia"))
sys.path.insert(0, AQUI)
from carga import Carga, esperar_respondidas  # noqa: E402
import motores_demo_test as motores  # noqa: E402
from servidor_demo import (BIN, MARIADB, POSTGRESQL, SQLITE, ServidorDemo,  # noqa: E402
                           correr_deposito)

PUERTOS = {POSTGRESQL: os.environ.get("DEPOSITO_PG_PORT"),
           MARIADB: os.environ.get("DEPOSITO_MARIADB_PORT")}
MOTORES = [SQLITE] + [m for m in (POSTGRESQL, MARIADB) if PUERTOS[m]]
_NUMERO = itertools.count()
# The module's steps, as every engine has them (deposito_tests checks they match): a later step
# needs no change here.
PASOS = sorted(os.path.basename(f)[:-4] for f in glob.glob(
    os.path.join(RAIZ, "db", "sqlite", "modulo", "*.sql")))
VERSION = len(PASOS)


def esquema(motor, nombre_archivo):
    return os.path.join(RAIZ, "db", motor, nombre_archivo)


class Base:
    """One throwaway database of this test and a site folder whose deposito
    opens it (scripts/demo-config.sh), made empty: the caller loads what the
    case needs through the engine's own client."""

    def __init__(self, motor):
        self.motor = motor
        self.carpeta = tempfile.mkdtemp(prefix="deposito-prueba.")
        self.nombre = f"deposito_prueba_{os.getpid()}_{next(_NUMERO)}"
        if motor == SQLITE:
            self.archivo = os.path.join(self.carpeta, "deposito.db")
            sqlite3.connect(self.archivo).close()
            destino = self.archivo
        elif motor == POSTGRESQL:
            self.cliente("CREATE DATABASE " + self.nombre, base="postgres")
            destino = f"postgresql://postgres@127.0.0.1:{PUERTOS[motor]}/{self.nombre}"
        else:
            self.cliente(f"CREATE DATABASE {self.nombre} CHARACTER SET utf8mb4 "
                         "COLLATE utf8mb4_nopad_bin", base="")
            destino = f"mariadb://root@127.0.0.1:{PUERTOS[motor]}/{self.nombre}"
        self.sitio = os.path.join(self.carpeta, "sitio")
        subprocess.run([os.path.join(RAIZ, "scripts", "demo-config.sh"), self.sitio, "0",
                        destino, BIN], check=True, stdout=subprocess.DEVNULL)

    def cliente(self, sql=None, archivo=None, base=None):
        """Runs `sql` or the file `archivo` with the engine's client; its output."""
        if self.motor == SQLITE:
            orden = ["sqlite3", "-bail", "-batch", self.archivo]
        elif self.motor == POSTGRESQL:
            base = self.nombre if base is None else base
            orden = ["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1",
                     "-p", PUERTOS[POSTGRESQL], "-U", "postgres", "-d", base]
        else:
            base = self.nombre if base is None else base
            orden = ["mariadb", "--no-defaults", "--protocol=TCP", "-h", "127.0.0.1", "-P",
                     PUERTOS[MARIADB], "-u", "root", "--default-character-set=utf8mb4", "-N",
                     "-B"] + ([base] if base else [])
        if archivo is not None:
            with open(archivo, encoding="utf-8") as f:
                sql = f.read()
        return subprocess.run(orden, input=sql, check=True, capture_output=True, text=True,
                              timeout=120, env=dict(os.environ, PGCLIENTENCODING="UTF8")).stdout

    def cargar(self, *archivos):
        for archivo in archivos:
            self.cliente(archivo=archivo)

    def deposito(self, *argumentos):
        return correr_deposito(self.sitio, *argumentos)

    def tablas(self):
        """The tables of the database, upper case, sorted."""
        if self.motor == SQLITE:
            sql = "SELECT name FROM sqlite_master WHERE type = 'table';"
        elif self.motor == POSTGRESQL:
            sql = ("SELECT table_name FROM information_schema.tables "
                   "WHERE table_schema = current_schema();")
        else:
            sql = ("SELECT table_name FROM information_schema.tables "
                   "WHERE table_schema = DATABASE();")
        return sorted(t.upper() for t in self.cliente(sql).split())

    def foto(self):
        """Every table with its columns and types and its rows: what a run that changes
        nothing leaves as it was."""
        if self.motor == SQLITE:
            columnas = self.cliente("SELECT m.name, p.name, p.type FROM sqlite_master m, "
                                    "pragma_table_info(m.name) p WHERE m.type = 'table' "
                                    "ORDER BY 1, p.cid;")
            indices = self.cliente("SELECT name, sql FROM sqlite_master WHERE type = 'index' "
                                   "ORDER BY 1;")
        else:
            esquema_actual = ("current_schema()" if self.motor == POSTGRESQL else "DATABASE()")
            columnas = self.cliente("SELECT table_name, column_name, data_type FROM "
                                    "information_schema.columns WHERE table_schema = "
                                    f"{esquema_actual} ORDER BY 1, ordinal_position;")
            indices = self.cliente(
                "SELECT tablename, indexname FROM pg_indexes WHERE schemaname = "
                "current_schema() ORDER BY 1, 2;" if self.motor == POSTGRESQL else
                "SELECT table_name, index_name, column_name FROM information_schema.statistics "
                "WHERE table_schema = DATABASE() ORDER BY 1, 2, seq_in_index;")
        filas = {t: self.cliente(f"SELECT * FROM {t} ORDER BY 1;") for t in self.tablas()}
        return columnas, indices, filas

    def borrar(self):
        try:
            if self.motor == POSTGRESQL:
                self.cliente(f"DROP DATABASE IF EXISTS {self.nombre} WITH (FORCE)",
                             base="postgres")
            elif self.motor == MARIADB:
                self.cliente(f"DROP DATABASE IF EXISTS {self.nombre}", base="")
        finally:
            shutil.rmtree(self.carpeta, ignore_errors=True)


def base_anfitrion(motor, base=None):
    """A database holding only the host system's tables, empty (`base`, an empty one, or a
    new one)."""
    base = base or Base(motor)
    base.cargar(esquema(motor, "schema.sql"))
    return base


def base_anterior(motor, base=None):
    """A database of the previous version as its sites have it: the host tables and the
    module's first tables, made by their own script before the command kept its record
    (`base`, an empty one, or a new one)."""
    base = base_anfitrion(motor, base)
    base.cargar(esquema(motor, os.path.join("modulo", "001-tablas.sql")))
    return base


class PorMotor(unittest.TestCase):
    """Test bodies run once per engine of the run (MOTORES), each in a subTest."""

    def en_cada_motor(self, cuerpo):
        """Runs cuerpo(servidor) once per engine, each on a demo server of its own."""
        for motor in MOTORES:
            with self.subTest(motor=motor):
                servidor = ServidorDemo(motor=motor)
                try:
                    cuerpo(servidor)
                finally:
                    servidor.borrar()

    def assertSalida(self, resultado, estado, *textos):
        salida = resultado.stdout + resultado.stderr
        self.assertEqual(resultado.returncode, estado, salida)
        for texto in textos:
            self.assertIn(texto, salida)


class InstalarTest(PorMotor):

    def test_installs_on_the_host_tables_and_a_second_run_changes_nothing(self):
        for motor in MOTORES:
            with self.subTest(motor=motor):
                base = base_anfitrion(motor)
                try:
                    anfitrion = base.tablas()
                    self.assertSalida(base.deposito("instalar"), 0,
                                      *[f"Paso {n} ({p}): hecho" for n, p in
                                        enumerate(PASOS, 1)],
                                      f"quedó en la versión {VERSION}")
                    nuevas = set(base.tablas()) - set(anfitrion)
                    self.assertIn("ZQM00014", nuevas)
                    self.assertIn("ZQMESQUEMA", nuevas)
                    self.assertEqual("ZQMBLOQUEOS" in nuevas, motor == MARIADB)
                    self.assertFalse([t for t in nuevas if not t.startswith("ZQM") and
                                      t != "TABLESUPDATE"], nuevas)
                    antes = base.foto()
                    self.assertSalida(base.deposito("instalar"), 0, "nada que hacer")
                    self.assertEqual(base.foto(), antes)
                finally:
                    base.borrar()

    def test_upgrades_a_database_of_the_previous_version(self):
        # (how the version-1 database came to be, the record instalar leaves: step, ran)
        casos = [
            ("installed to version 1", lambda b: b.deposito("instalar", "--hasta", "1"),
             ["1|1"] + [f"{n}|1" for n in range(2, VERSION + 1)]),
            ("first tables made before the record",
             lambda b: b.cargar(esquema(b.motor, os.path.join("modulo", "001-tablas.sql"))),
             ["1|0"] + [f"{n}|1" for n in range(2, VERSION + 1)]),
        ]
        for motor in MOTORES:
            with self.subTest(motor=motor):
                for caso, preparar, registro in casos:
                    with self.subTest(caso):
                        base = base_anfitrion(motor)
                        try:
                            preparar(base)
                            self.assertEqual("ZQMBLOQUEOS" in base.tablas(), False)
                            self.assertSalida(base.deposito("instalar"), 0, "versión 1;",
                                              "Paso 2 (002-bloqueos): hecho",
                                              f"quedó en la versión {VERSION}")
                            self.assertEqual("ZQMBLOQUEOS" in base.tablas(), motor == MARIADB)
                            filas = base.cliente(
                                "SELECT paso, aplicado FROM ZQMESQUEMA ORDER BY paso;")
                            self.assertEqual(filas.replace("\t", "|").split(), registro)
                        finally:
                            base.borrar()

    def test_two_runs_at_once_run_each_step_once(self):
        for motor in MOTORES:
            with self.subTest(motor=motor):
                base = base_anfitrion(motor)
                try:
                    entorno = dict(os.environ, ODBCSYSINI=os.path.join(base.sitio, "odbc"),
                                   ODBCINI=os.path.join(base.sitio, "odbc", "odbc-user.ini"))
                    orden = [os.path.join(base.sitio, "cgi-bin", "deposito"), "instalar"]
                    # Both started before either is waited for.
                    procesos = [subprocess.Popen(orden, stdout=subprocess.PIPE,
                                                 stderr=subprocess.STDOUT, text=True, env=entorno)
                                for _ in range(2)]
                    salidas = [p.communicate(timeout=120)[0] for p in procesos]
                    for proceso, salida in zip(procesos, salidas):
                        self.assertEqual(proceso.returncode, 0, salida)
                    juntas = "".join(salidas)
                    for n, paso in enumerate(PASOS, 1):
                        self.assertEqual(juntas.count(f"Paso {n} ({paso}): hecho."), 1, juntas)
                    filas = base.cliente("SELECT paso, aplicado FROM ZQMESQUEMA ORDER BY paso;")
                    self.assertEqual(filas.replace("\t", "|").split(),
                                     [f"{n}|1" for n in range(1, VERSION + 1)])
                finally:
                    base.borrar()

    def test_refuses_and_changes_nothing(self):
        casos = [
            # (case, what it does to a host-only database, the words of the refusal)
            ("host tables missing",
             lambda b: b.cliente("DROP TABLE BELKO075; DROP TABLE PXD00004;"),
             ["Faltan tablas del sistema anfitrión", "PXD00004, BELKO075"]),
            ("a newer database",
             lambda b: (b.deposito("instalar"),
                        b.cliente("INSERT INTO ZQMESQUEMA (paso, nombre, aplicado, fecha) "
                                  f"VALUES ({VERSION + 1}, 'futuro', 1, '2030-01-01 00:00:00');")),
             [f"tiene la versión {VERSION + 1}", f"conoce hasta la {VERSION}",
              "no se cambió nada"]),
        ]
        for motor in MOTORES:
            with self.subTest(motor=motor):
                for caso, preparar, textos in casos:
                    with self.subTest(caso):
                        base = base_anfitrion(motor)
                        try:
                            preparar(base)
                            antes = base.foto()
                            self.assertSalida(base.deposito("instalar"), 1, *textos)
                            self.assertEqual(base.foto(), antes)
                        finally:
                            base.borrar()

    def test_usage_and_help(self):
        base = base_anfitrion(SQLITE)
        try:
            for argumentos, estado, texto in [
                ((), 2, "Órdenes:"),
                (("--help",), 0, "Órdenes:"),
                (("instalar", "--help"), 0, "ZQMESQUEMA"),
                (("verificar", "--help"), 0, "ubicacion_bajo_cero"),
                (("asignar", "--help"), 0, "--tipo TIPO"),
                (("instalar", "de_mas"), 2, "argumentos"),
                (("instalar", "--hasta", "cero"), 2, "--hasta"),
                (("otra",), 2, "orden desconocida"),
                (("--config", "/no/existe/site.cfg", "verificar"), 1, "/no/existe/site.cfg"),
            ]:
                with self.subTest(argumentos=argumentos):
                    self.assertSalida(base.deposito(*argumentos), estado, texto)
        finally:
            base.borrar()


class DemoSubidoTest(PorMotor):
    """The demo on a database upgraded from the previous version answers as a freshly loaded
    demo does."""

    def test_the_upgraded_demo_answers_the_sequence_as_the_fresh_one(self):
        for motor in MOTORES:
            with self.subTest(motor=motor):
                fresca = ServidorDemo(motor=motor)
                subida = ServidorDemo(motor=motor)
                try:
                    self.subir(subida)
                    self.assertSalida(subida.deposito("verificar"), 0, "Sin violaciones")
                    # (The rows added here break invariants on purpose: verificar is not run
                    # after them.)
                    for servidor in (fresca, subida):
                        servidor.ejecutar(motores.AGREGADOS)
                    for pedido in motores.ACCIONES + motores.OTRAS:
                        self.assertEqual(motores.pedir(subida, *pedido),
                                         motores.pedir(fresca, *pedido), pedido)
                    filas = motores.MotoresDemoTest.filas
                    for tabla, columnas, orden in motores.FILAS:
                        self.assertEqual(filas(subida, tabla, columnas, orden),
                                         filas(fresca, tabla, columnas, orden), tabla)
                finally:
                    fresca.borrar()
                    subida.borrar()

    def subir(self, servidor):
        """Replaces the served demo with one loaded on a database of the previous version
        and brought up to date by the site's own deposito."""
        datos = os.path.join(RAIZ, "db", "demo", "demo_data.sql")
        motor = servidor.motor
        if motor == SQLITE:
            anterior = Base.__new__(Base)
            anterior.motor, anterior.archivo = SQLITE, servidor.base
            for sufijo in ("", "-wal", "-shm"):
                if os.path.exists(servidor.base + sufijo):
                    os.remove(servidor.base + sufijo)
            base_anterior(motor, anterior)
            self.assertSalida(servidor.deposito("instalar"), 0, f"quedó en la versión {VERSION}")
            anterior.cargar(datos)
            return
        externa = servidor.externa
        externa.borrar()
        anterior = Base.__new__(Base)
        anterior.motor, anterior.nombre = motor, externa.nombre
        if motor == POSTGRESQL:
            anterior.cliente("CREATE DATABASE " + externa.nombre, base="postgres")
        else:
            anterior.cliente(f"CREATE DATABASE {externa.nombre} CHARACTER SET utf8mb4 "
                             "COLLATE utf8mb4_nopad_bin", base="")
        base_anterior(motor, anterior)
        self.assertSalida(servidor.deposito("instalar"), 0, f"quedó en la versión {VERSION}")
        anterior.cargar(datos)


def documentos(servidor, programa, accion, dispositivo):
    """The document codes the device's list action answers."""
    pedido = urllib.request.Request(f"{servidor.url}{programa}/{accion}",
                                    headers={"Cookie": f"dispositivo={dispositivo}"})
    with urllib.request.urlopen(pedido, timeout=60) as r:
        cuerpo = r.read().decode("cp1252")
    return [int(linea.split(": ")[1]) for linea in cuerpo.split("\r\n")
            if linea.startswith('"codigo": ') and "documentos" not in linea
            and linea != '"codigo": 0']


class DispositivosTest(PorMotor):

    def test_devices_and_assignments_as_the_device_lists_see_them(self):
        nuevo = "PDA-O'Brien"
        # (arguments, exit status, words of the output, the new device's lists afterwards:
        #  reservations, receiving documents; None when not looked at)
        pasos = [
            (("dispositivo", "alta", nuevo), 0, ["registrado con el código 3"], ([], [])),
            (("dispositivo", "alta", nuevo), 1, ["ya está registrado (código 3)"], None),
            (("dispositivo", "alta", "con espacio"), 1, ["no puede llevar"], None),
            (("dispositivo", "alta", "x" * 101), 1, ["más de 100 bytes"], None),
            (("asignar", "40005", nuevo, "--tipo", "reserva"), 0, ["Asignado"], ([40005], [])),
            (("asignar", "40005", nuevo, "--tipo", "reserva"), 1, ["ya está asignado"], None),
            (("asignar", "60001", nuevo, "--tipo", "reserva"), 1,
             ["no es una reserva", "use --tipo salida"], None),
            (("asignar", "40001", nuevo, "--tipo", "salida"), 1,
             ["no es un documento de salida", "use --tipo reserva"], None),
            (("asignar", "99999", nuevo, "--tipo", "reserva"), 1,
             ["No existe la reserva 99999"], None),
            (("asignar", "99999", nuevo, "--tipo", "ingreso"), 1,
             ["No existe el documento de ingreso 99999"], None),
            (("asignar", "7101", "NADIE", "--tipo", "ingreso"), 1,
             ['No hay ningún dispositivo registrado con el nombre "NADIE"'], None),
            (("asignar", "40006", nuevo, "--tipo", "reserva"), 0,
             ["Asignado", "Aviso", "confirmado"], ([40005], [])),
            (("asignar", "7101", nuevo, "--tipo", "ingreso"), 0, ["Asignado"],
             ([40005], [7101])),
            (("asignar", "7101", nuevo, "--tipo", "otra"), 2, ["--tipo es reserva"], None),
            (("asignar", "x", nuevo, "--tipo", "ingreso"), 2, ["DOCUMENTO"], None),
            (("asignar", "7101", nuevo), 2, ["necesita --tipo"], None),
            (("dispositivo", "lista", nuevo), 0, ["3 documentos asignados", "ingreso  7101"],
             None),
            (("dispositivo", "lista"), 0, ["PDA-O'Brien", "3 dispositivos registrados"], None),
            (("dispositivo", "lista", "NADIE"), 1, ['"NADIE"'], None),
            (("desasignar", "40005", nuevo, "--tipo", "reserva"), 0, ["Desasignado"],
             ([], [7101])),
            (("desasignar", "40005", nuevo, "--tipo", "reserva"), 1, ["no está asignado"], None),
            (("dispositivo", "baja", nuevo), 0, ["dado de baja, con 2 asignaciones"], ([], [])),
            (("dispositivo", "baja", nuevo), 1, ["No hay ningún dispositivo"], None),
        ]
        for motor in MOTORES:
            with self.subTest(motor=motor):
                servidor = ServidorDemo(motor=motor)
                try:
                    for argumentos, estado, textos, listas in pasos:
                        with self.subTest(argumentos=argumentos):
                            self.assertSalida(servidor.deposito(*argumentos), estado, *textos)
                            if listas is not None:
                                self.assertEqual(
                                    (documentos(servidor, "reservas", "reservaCargoDocumentos",
                                                nuevo),
                                     documentos(servidor, "ingresos", "cargoDocumentos", nuevo)),
                                    listas)
                    self.assertEqual(servidor.consultar(
                        "SELECT COUNT(*) FROM ZQM00009 WHERE dispositivo = 3")[0][0], 0)
                finally:
                    servidor.borrar()


AHORA_MS = int(time.time() * 1000)
DIA_MS = 24 * 60 * 60 * 1000


def fila_diario(momento, dispositivo, clave=None, repetida=0, milisegundos=3, codigo=0,
                campos="codigo=40002"):
    """The INSERT of a journal row as the programs write it."""
    fecha = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(momento / 1000)) + ".000"
    return ("INSERT INTO ZQM00051 (momento, fecha, dispositivo, programa, accion, campos, codigo, "
            f"milisegundos, clave, repetida) VALUES ({momento}, '{fecha}', '{dispositivo}', "
            f"'reservas', 'resSalvoLineaPickeo', '{campos}', {codigo}, {milisegundos}, "
            f"{'NULL' if clave is None else repr(clave)}, {repetida})")


def fila_clave(momento, dispositivo, clave):
    """The INSERT of a key row as the programs write it."""
    return ("INSERT INTO ZQM00050 (dispositivo, clave, programa, accion, resumen, respuesta, "
            f"momento) VALUES ('{dispositivo}', '{clave}', 'reservas', 'resSalvoLineaPickeo', "
            f"'{'0' * 64}', '{{}}', {momento})")


# (check, statements that plant a violation of it in the demo): one for every check of
# verificar, whose count the tests take from here. The statements run on every
# engine; a table copied without its key lets a repeated key in, as in a database whose module
# tables were made without keys.
SIN_CLAVE = ("CREATE TABLE copia AS SELECT * FROM {t}; DROP TABLE {t}; "
             "CREATE TABLE {t} AS SELECT * FROM copia; DROP TABLE copia; ")
VIOLACIONES = [
    ("filas_solo_clave", "INSERT INTO ZQM00014 (codigo) VALUES (990100);"),
    ("orden_repetido", SIN_CLAVE.format(t="ZQM00003") +
     "INSERT INTO ZQM00003 SELECT * FROM ZQM00003 WHERE codigo = 7102 AND orden = 1;"),
    ("operacion_repetida", SIN_CLAVE.format(t="ZQM00040") +
     "INSERT INTO ZQM00040 SELECT * FROM ZQM00040 WHERE codigo = 7104 AND estado = 4;"),
    ("pickeado_mayor_que_packing",
     "INSERT INTO ZQM00006 (codigo, orden, estado, articulo, caja, cantidad, unidades, "
     "dispositivo, ubicacion) VALUES (40003, 90, 4, 2002, 'CARRO-02', 999, 1, 'PDA2', '');"),
    ("ubicacion_bajo_cero",
     "INSERT INTO ZQM00014 (codigo, tipo, articulo, descripcion, cantidad, ubicacion, fecha, "
     "tipo_oper, codigo_oper, dispositivo) "
     "VALUES (990101, -1, 1001, 'x', 5000, 'PISO-01', 20260101, 0, 0, 'PDA1');"),
    ("pickeo_sin_movimiento", "DELETE FROM ZQM00014 WHERE codigo = 326;"),
    ("pickeo_sin_operacion", "DELETE FROM ZQM00040 WHERE codigo = 60001;"),
    ("estado_desconocido", "UPDATE ZQM00005 SET estado = 7 WHERE codigo = 40002;"),
    ("asignacion_invalida",
     "INSERT INTO ZQM00009 (codigo, dispositivo, tipo_operativa) VALUES (40001, 77, 2);"),
    ("diario_repetida_sin_clave", fila_diario(AHORA_MS, "PDA1", repetida=1) + ";"),
    ("diario_tiempo_negativo", fila_diario(AHORA_MS, "PDA1", milisegundos=-5) + ";"),
    # A key saved a minute ago whose journal row is not there.
    ("clave_sin_diario", fila_clave(AHORA_MS - 60000, "PDA1", "sin-diario") + ";"),
]


def violaciones(resultado):
    """The checks verificar reported violated."""
    return sorted(linea.split()[1].rstrip(":") for linea in resultado.stdout.splitlines()
                  if linea.strip().startswith("VIOLACION"))


class VerificarTest(PorMotor):

    def test_each_planted_violation_is_reported_alone_on_sqlite(self):
        servidor = ServidorDemo(motor=SQLITE)
        try:
            self.assertSalida(servidor.deposito("verificar"), 0,
                              f"Sin violaciones ({len(VIOLACIONES)} revisiones)")
            for clave, plantar in VIOLACIONES:
                with self.subTest(clave):
                    servidor.reponer()
                    servidor.ejecutar(plantar)
                    antes = self.volcado(servidor.base)
                    resultado = servidor.deposito("verificar")
                    self.assertSalida(resultado, 1, f"1 de {len(VIOLACIONES)} revisiones")
                    self.assertEqual(violaciones(resultado), [clave], resultado.stdout)
                    self.assertEqual(self.volcado(servidor.base), antes)
        finally:
            servidor.borrar()

    def test_every_violation_at_once_is_reported_on_each_engine(self):
        for motor in MOTORES:
            with self.subTest(motor=motor):
                servidor = ServidorDemo(motor=motor)
                try:
                    self.assertSalida(servidor.deposito("verificar"), 0, "Sin violaciones")
                    servidor.ejecutar("".join(plantar for _, plantar in VIOLACIONES))
                    resultado = servidor.deposito("verificar")
                    todas = len(VIOLACIONES)
                    self.assertSalida(resultado, 1, f"{todas} de {todas} revisiones",
                                      # The rows of a violation come with it.
                                      "articulo  ubicacion  saldo", "1001      PISO-01")
                    self.assertEqual(violaciones(resultado), sorted(c for c, _ in VIOLACIONES))
                finally:
                    servidor.borrar()

    @staticmethod
    def volcado(archivo):
        conexion = sqlite3.connect(archivo)
        try:
            return list(conexion.iterdump())
        finally:
            conexion.close()


class RespaldoTest(PorMotor):

    def test_copies_taken_under_load_pass_verificar(self):
        servidor = ServidorDemo(motor=SQLITE)
        copias = []
        try:
            carga = Carga(servidor, dispositivos=4, peticiones=20, semilla=32, duracion=60)
            carga.iniciar()
            try:
                for n in (10, 30, 50):
                    # Each copy once that many answers came: the devices are saving meanwhile.
                    esperar_respondidas(carga, 0, n, 60)
                    copia = os.path.join(servidor.carpeta, f"copia{n}.db")
                    self.assertSalida(servidor.deposito("respaldo", copia), 0, "escrita en")
                    copias.append((copia, len(carga.resultado.respuestas)))
            finally:
                carga.parar()
                carga.esperar()
            self.assertSalida(servidor.deposito("respaldo", copias[0][0]), 1, "Ya existe")
            for copia, respondidas in copias:
                with self.subTest(copia=copia, answered=respondidas):
                    conexion = sqlite3.connect(copia)
                    try:
                        self.assertEqual(conexion.execute("PRAGMA integrity_check").fetchall(),
                                         [("ok",)])
                    finally:
                        conexion.close()
                    # Restored as the database of a site of its own.
                    sitio = os.path.join(servidor.carpeta, "sitio-" + os.path.basename(copia))
                    subprocess.run([os.path.join(RAIZ, "scripts", "demo-config.sh"), sitio, "0",
                                    copia, BIN], check=True, stdout=subprocess.DEVNULL)
                    self.assertSalida(correr_deposito(sitio, "verificar"), 0, "Sin violaciones")
            self.assertGreater(copias[-1][1], copias[0][1])
            self.assertSalida(servidor.deposito("verificar"), 0, "Sin violaciones")
        finally:
            servidor.borrar()

    def test_servers_are_told_their_tools(self):
        herramientas = {POSTGRESQL: ["pg_dump -Fc", "pg_restore"],
                        MARIADB: ["mariadb-dump --single-transaction", "mariabackup"]}
        for motor in MOTORES:
            with self.subTest(motor=motor):
                if motor == SQLITE:
                    continue
                base = base_anfitrion(motor)
                try:
                    self.assertSalida(base.deposito("respaldo", os.path.join(base.carpeta, "x")), 1,
                                      *herramientas[motor])
                    self.assertFalse(os.path.exists(os.path.join(base.carpeta, "x")))
                finally:
                    base.borrar()


def pedir(servidor, programa, accion, dispositivo, cuerpo, clave=None):
    """A save or removal as a device sends it, with an Idempotency-Key when `clave`."""
    cabeceras = {"Cookie": f"dispositivo={dispositivo}"}
    if clave:
        cabeceras["Idempotency-Key"] = clave
    pedido = urllib.request.Request(f"{servidor.url}{programa}/{accion}", data=cuerpo.encode(),
                                    headers=cabeceras)
    with urllib.request.urlopen(pedido, timeout=60) as r:
        return r.read().decode("cp1252")


def filas_impresas(resultado):
    """The rows diario printed, each as the journal's columns: fecha, dispositivo,
    programa/accion, codigo, milisegundos, clave, repetida, campos."""
    lineas = resultado.stdout.splitlines()
    filas = []
    for linea in lineas[1:-1]:
        dia, hora, resto = linea.split(None, 2)
        filas.append(tuple([f"{dia} {hora}"] + resto.split(None, 6)))
    return filas


class DiarioTest(PorMotor):

    PICKEO = "codigo=40002&articuloCodigo=1026&cantidad=1&caja=CARRO-01&ubicacion=C-07&cliente=1"

    def test_filters_and_limit_on_the_rows_of_real_requests(self):
        self.en_cada_motor(self.filtros)

    def pedir_en_diario(self, servidor, *pedido):
        """Sends a request and waits (at most 60 s) for its journal row: the row of a request not
        kept is written after its answer, so the next request's could come first."""
        antes = servidor.consultar("SELECT COUNT(*) FROM ZQM00051")[0][0]
        pedir(servidor, *pedido)
        limite = time.monotonic() + 60
        while (servidor.consultar("SELECT COUNT(*) FROM ZQM00051")[0][0] <= antes
               and time.monotonic() < limite):
            time.sleep(0.02)

    def filtros(self, servidor):
        pedidos = [
            ("reservas", "resSalvoLineaPickeo", "PDA1", self.PICKEO, "k-1"),
            ("reservas", "resSalvoLineaPickeo", "PDA1", self.PICKEO, "k-1"),
            ("reservas", "borrar_pickeos", "PDA1",
             "codigo=40002&articuloCodigo=1026&caja=CARRO-01"),
            ("ingresos", "salvoLinea", "PDA2",
             "codigo=7102&articuloCodigo=1005&cantidad=2&unidades=1&caja=C-09&ubicacion="
             "&categoria=CAT-SECO&daniada=0&cliente=1", "k-2"),
            # A barcode instead of the article's code, and an article that does not exist.
            ("ingresos", "salvoLinea", "PDA2",
             "codigo=7102&articulo=7790001000052&cantidad=1&unidades=1&caja=C-09&ubicacion="
             "&categoria=CAT-SECO&daniada=0&cliente=1"),
            ("reservas", "borrar_pickeos", "PDA1",
             "codigo=40003&articuloCodigo=999999&caja=CARRO-01"),
        ]
        for pedido in pedidos:
            self.pedir_en_diario(servidor, *pedido)
        filas = [tuple(str(v) if v is not None else "-" for v in (
            fila[0], fila[1], f"{fila[2]}/{fila[3]}", fila[4], fila[5], fila[6], fila[7],
            fila[8])) for fila in servidor.consultar(
                "SELECT fecha, dispositivo, programa, accion, codigo, milisegundos, clave, "
                "repetida, campos FROM ZQM00051 ORDER BY id")]
        self.assertEqual(len(filas), 6)
        self.assertEqual([f[6] for f in filas], ["0", "1", "0", "0", "0", "0"])
        self.assertNotEqual(filas[5][3], "0", "the unknown article's removal fails")
        hoy, fecha2, fecha4 = filas[0][0][:10], filas[1][0], filas[3][0]
        manana = time.strftime("%Y-%m-%d", time.localtime(time.time() + 2 * 86400))
        # (arguments, the rows by position, a line of the output)
        casos = [
            ((), [0, 1, 2, 3, 4, 5], "6 filas del diario."),
            (("--dispositivo", "PDA2"), [3, 4], "2 filas"),
            (("--dispositivo", "NADIE"), [], "0 filas"),
            (("--documento", "7102"), [3, 4], "2 filas"),
            (("--documento", "40003"), [5], "1 fila del diario."),
            (("--articulo", "1026"), [0, 1, 2], "3 filas"),
            (("--articulo", "7790001000052"), [4], "1 fila"),
            (("--articulo", "1026", "--dispositivo", "PDA2"), [], "0 filas"),
            (("--limite", "2"), [4, 5], "las 2 más recientes: hay más"),
            (("--dispositivo", "PDA1", "--limite", "3"), [1, 2, 5], "hay más"),
            (("--limite", "6"), [0, 1, 2, 3, 4, 5], "6 filas del diario."),
            (("--desde", fecha2), [1, 2, 3, 4, 5], "5 filas"),
            (("--hasta", fecha2), [0, 1], "2 filas"),
            (("--desde", fecha2, "--hasta", fecha4), [1, 2, 3], "3 filas"),
            (("--hasta", hoy), [0, 1, 2, 3, 4, 5], "6 filas"),
            (("--desde", manana), [], "0 filas"),
        ]
        for argumentos, posiciones, texto in casos:
            with self.subTest(argumentos=argumentos):
                resultado = servidor.deposito("diario", *argumentos)
                self.assertSalida(resultado, 0, texto)
                self.assertEqual(filas_impresas(resultado), [filas[p] for p in posiciones])
        for argumentos, texto in [(("--desde", "ayer"), "--desde es un momento"),
                                  (("--hasta", "2027-01-03 1"), "--hasta es un momento"),
                                  (("--documento", "x"), "--documento es el código"),
                                  (("--limite", "0"), "--limite es un número"),
                                  (("--purgar", "--dispositivo", "PDA1"), "no es una opción"),
                                  (("--tipo", "reserva"), "no es una opción")]:
            with self.subTest(argumentos=argumentos):
                self.assertSalida(servidor.deposito("diario", *argumentos), 2, texto)
        # The rows real requests wrote pass every check, keys and journal among them.
        self.assertSalida(servidor.deposito("verificar"), 0, "Sin violaciones")

    def test_purge_removes_what_is_past_the_site_retention_and_nothing_else(self):
        self.en_cada_motor(self.purga)

    def purga(self, servidor):
        # The site keeps keys 3 days; the journal, the 90 days the programs keep when
        # site.cfg does not say.
        with open(os.path.join(servidor.carpeta, "demo", "cgi-bin", "site.cfg"), "a",
                  encoding="utf-8") as cfg:
            cfg.write("DIASCLAVES=3\n")
        pedir(servidor, "reservas", "resSalvoLineaPickeo", "PDA1", self.PICKEO, "reciente")
        hora = 60 * 60 * 1000
        claves = {"2d": AHORA_MS - 2 * DIA_MS, "3d-1h": AHORA_MS - 3 * DIA_MS + hora,
                  "3d+1h": AHORA_MS - 3 * DIA_MS - hora, "8d": AHORA_MS - 8 * DIA_MS}
        plantar = [fila_clave(m, "PDA9", c) for c, m in claves.items()]
        plantar.append(fila_diario(AHORA_MS - 90 * DIA_MS + hora, "PDA9", campos="guardar"))
        plantar.append(fila_diario(AHORA_MS - 90 * DIA_MS - hora, "PDA9", campos="vencida"))
        # Doubled 11 times: more expired journal rows than one batch removes.
        vencidas = 2 ** 11
        plantar += ["INSERT INTO ZQM00051 (momento, fecha, dispositivo, programa, accion, campos, "
                    "codigo, milisegundos, clave, repetida) SELECT momento - 1000, fecha, "
                    "dispositivo, programa, accion, campos, codigo, milisegundos, clave, repetida "
                    "FROM ZQM00051 WHERE campos = 'vencida'"] * 11
        servidor.ejecutar(";".join(plantar) + ";")
        self.assertEqual(servidor.consultar(
            "SELECT COUNT(*) FROM ZQM00051 WHERE campos = 'vencida'")[0][0], vencidas)
        self.assertSalida(servidor.deposito("diario", "--purgar"), 0,
                          "Borradas 2 claves de más de 3 días",
                          f"y {vencidas} filas del diario de más de 90 días")
        self.assertEqual(sorted(c for (c,) in servidor.consultar(
            "SELECT clave FROM ZQM00050")), ["2d", "3d-1h", "reciente"])
        self.assertEqual(sorted(c for (c,) in servidor.consultar(
            "SELECT campos FROM ZQM00051")), sorted(["guardar", self.PICKEO]))
        self.assertSalida(servidor.deposito("diario", "--purgar"), 0,
                          "Borradas 0 claves", "y 0 filas")
        self.assertSalida(servidor.deposito("diario", "--help"), 0, "--purgar", "DIASDIARIO",
                          "--articulo", "--limite")


def main():
    if not os.path.exists(os.path.join(BIN, "deposito")):
        print(f"{BIN}/deposito is missing: build the programs first")
        return 1
    print(f"engines of this run: {', '.join(MOTORES)}")
    resultado = unittest.main(exit=False, verbosity=2).result
    return 0 if resultado.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
