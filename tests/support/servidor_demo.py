"""The demo warehouse served by lighttpd on a free 127.0.0.1 port, for the
tests that work the programs as a web server serves them (browser, devices
at once, database faults), on SQLite, PostgreSQL or MariaDB.

Environment: DEPOSITO_BIN_DIR, the built programs; for PostgreSQL,
DEPOSITO_PG_PORT (the server on 127.0.0.1, user postgres) unless a port is
given, and DEPOSITO_PG_PLANTILLA, a database holding the demo to copy (the
demo is loaded anew when it is not set); for MariaDB, DEPOSITO_MARIADB_PORT
(the server on 127.0.0.1, user root without a password)."""

import itertools
import os
import re
import shutil
import sqlite3
import subprocess
import tempfile
import time
import urllib.request

RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = os.environ.get("DEPOSITO_BIN_DIR", os.path.join(RAIZ, "build", "bin"))
SQLITE = "sqlite"
POSTGRESQL = "postgresql"
MARIADB = "mariadb"
_NUMERO_BASE = itertools.count()


def puerto_libre():
    """A port nothing listens on, below the kernel's range for the local ports
    of outgoing connections (one of those could take it before the server
    binds it): the rule of every test server, scripts/lib/puerto.sh."""
    salida = subprocess.run([os.path.join(RAIZ, "scripts", "lib", "puerto.sh"), "1"],
                            check=True, capture_output=True, text=True, timeout=30).stdout
    return int(salida.split()[0])


def correr_deposito(sitio, *argumentos):
    """The operators' command `deposito` of a site folder made by scripts/demo-config.sh
    (beside the programs, reading their site.cfg, through the folder's ODBC settings) run with
    `argumentos`: the finished process, its output as text."""
    entorno = dict(os.environ, ODBCSYSINI=os.path.join(sitio, "odbc"),
                   ODBCINI=os.path.join(sitio, "odbc", "odbc-user.ini"), LANG="C.UTF-8")
    return subprocess.run([os.path.join(sitio, "cgi-bin", "deposito"), *argumentos],
                          capture_output=True, text=True, timeout=300, env=entorno)


def _valor_psql(texto):
    """A field of psql's unaligned output as Python reads it from SQLite:
    None for NULL, whole numbers as int, other numbers as float."""
    if texto == "":
        return None
    if re.fullmatch(r"-?\d+", texto):
        return int(texto)
    if re.fullmatch(r"-?\d+\.\d*(e[-+]?\d+)?", texto, re.IGNORECASE):
        return float(texto)
    return texto


def _literal(valor):
    if valor is None:
        return "NULL"
    if isinstance(valor, (int, float)):
        return repr(valor)
    return "'" + str(valor).replace("'", "''") + "'"


class BasePostgres:
    """One throwaway database holding the demo on a PostgreSQL server of
    127.0.0.1, read and written through psql as the user postgres."""

    def __init__(self, puerto, plantilla=None):
        self.puerto = str(puerto)
        self.plantilla = plantilla
        self.nombre = f"demo_servida_{os.getpid()}_{next(_NUMERO_BASE)}"
        self.crear()

    def _psql(self, base, sql, separador="\x1f"):
        resultado = subprocess.run(
            ["psql", "-X", "-q", "-A", "-t", "-F", separador, "-v", "ON_ERROR_STOP=1",
             "-h", "127.0.0.1", "-p", self.puerto, "-U", "postgres", "-d", base, "-c", sql],
            check=True, capture_output=True, text=True, timeout=120,
            env=dict(os.environ, PGCONNECT_TIMEOUT="10", PGCLIENTENCODING="UTF8"))
        return resultado.stdout

    def crear(self):
        if self.plantilla:
            self._psql("postgres", f"CREATE DATABASE {self.nombre} TEMPLATE {self.plantilla}")
        else:
            subprocess.run([os.path.join(RAIZ, "scripts", "load-demo-postgresql.sh"),
                            "-h", "127.0.0.1", "-p", self.puerto, "-U", "postgres", self.nombre],
                           check=True, stdout=subprocess.DEVNULL)

    def borrar(self):
        self._psql("postgres", f"DROP DATABASE IF EXISTS {self.nombre} WITH (FORCE)")

    def consultar(self, sql, *parametros):
        # Parameters are written into the text the way the tests write them:
        # numbers and short texts of their own, never outside input.
        partes = sql.split("?")
        if len(partes) != len(parametros) + 1:
            raise ValueError("parameters do not match the statement")
        texto = partes[0] + "".join(_literal(v) + p for v, p in zip(parametros, partes[1:]))
        salida = self._psql(self.nombre, texto)
        return [tuple(_valor_psql(c) for c in linea.split("\x1f"))
                for linea in salida.splitlines() if linea != ""]

    def ejecutar(self, sql):
        self._psql(self.nombre, sql)


class BaseMariaDB:
    """One throwaway database holding the demo on a MariaDB server (or a
    Galera node) of 127.0.0.1, read and written through the command-line
    client as the user root.

    nombre: a database that exists already (on a Galera cluster, loaded
    through another node), which this object neither creates nor drops.
    espera_cluster: each read first waits until the node has applied what
    the cluster committed before it (wsrep_sync_wait)."""

    def __init__(self, puerto, nombre=None, espera_cluster=False):
        self.puerto = str(puerto)
        self.propia = nombre is None
        self.nombre = nombre or f"demo_servida_{os.getpid()}_{next(_NUMERO_BASE)}"
        self.espera_cluster = espera_cluster
        if self.propia:
            self.crear()

    def _cliente(self, sql, base=""):
        if self.espera_cluster:
            sql = "SET SESSION wsrep_sync_wait=1; " + sql
        resultado = subprocess.run(
            ["mariadb", "--no-defaults", "--protocol=TCP", "-h", "127.0.0.1", "-P", self.puerto,
             "-u", "root", "--default-character-set=utf8mb4", "--connect-timeout=10", "-N", "-B",
             "-e", sql] + ([base] if base else []),
            check=True, capture_output=True, text=True, timeout=120)
        return resultado.stdout

    def crear(self):
        subprocess.run([os.path.join(RAIZ, "scripts", "load-demo-mariadb.sh"),
                        "-h", "127.0.0.1", "-p", self.puerto, "-U", "root", self.nombre],
                       check=True, stdout=subprocess.DEVNULL)

    def borrar(self):
        if self.propia:
            self._cliente(f"DROP DATABASE IF EXISTS {self.nombre}")

    def consultar(self, sql, *parametros):
        # As BasePostgres.consultar: the tests' own numbers and short texts.
        partes = sql.split("?")
        if len(partes) != len(parametros) + 1:
            raise ValueError("parameters do not match the statement")
        texto = partes[0] + "".join(_literal(v) + p for v, p in zip(parametros, partes[1:]))
        salida = self._cliente(texto, self.nombre)
        return [tuple(None if c == "NULL" else _valor_psql(c) for c in linea.split("\t"))
                for linea in salida.splitlines() if linea != ""]

    def ejecutar(self, sql):
        self._cliente(sql, self.nombre)


class ServidorDemo:
    """The demo warehouse in a throwaway folder (SQLite) or database
    (PostgreSQL, MariaDB), served by lighttpd.

    motor: SQLITE, POSTGRESQL or MARIADB. pg_puerto: the PostgreSQL server's port
    (DEPOSITO_PG_PORT when not given). espera_sqlite_ms: the busy timeout of
    the SQLite data sources (the demo's when not given). maria_puerto: the
    MariaDB server's or Galera node's port (DEPOSITO_MARIADB_PORT when not
    given); maria_base: a database there that holds the demo already, served
    as it is and left in place (a new one is loaded when not given);
    en_cluster: the MariaDB server is a Galera node, whose reads wait for
    what the other nodes committed."""

    def __init__(self, motor=SQLITE, pg_puerto=None, espera_sqlite_ms=None, maria_puerto=None,
                 maria_base=None, en_cluster=False):
        self.motor = motor
        self.carpeta = tempfile.mkdtemp(prefix="deposito-servida.")
        self.proceso = None
        self.postgres = None
        self.mariadb = None
        entorno = dict(os.environ)
        if espera_sqlite_ms is not None:
            entorno["DEPOSITO_SQLITE_TIMEOUT"] = str(espera_sqlite_ms)
        try:
            if motor == POSTGRESQL:
                puerto_pg = pg_puerto or os.environ.get("DEPOSITO_PG_PORT")
                if not puerto_pg:
                    raise RuntimeError("no PostgreSQL server: DEPOSITO_PG_PORT is not set")
                # A template is only of use on the server that holds it.
                plantilla = os.environ.get("DEPOSITO_PG_PLANTILLA") if pg_puerto is None else None
                self.postgres = BasePostgres(puerto_pg, plantilla)
                self.base = f"postgresql://postgres@127.0.0.1:{puerto_pg}/{self.postgres.nombre}"
            elif motor == MARIADB:
                puerto_maria = maria_puerto or os.environ.get("DEPOSITO_MARIADB_PORT")
                if not puerto_maria:
                    raise RuntimeError("no MariaDB server: DEPOSITO_MARIADB_PORT is not set")
                self.mariadb = BaseMariaDB(puerto_maria, maria_base,
                                           espera_cluster=en_cluster)
                self.base = f"mariadb://root@127.0.0.1:{puerto_maria}/{self.mariadb.nombre}"
            elif motor == SQLITE:
                self.base = os.path.join(self.carpeta, "deposito.db")
                self.plantilla = os.path.join(self.carpeta, "plantilla.db")
                subprocess.run([os.path.join(RAIZ, "scripts", "load-demo-sqlite.sh"),
                                self.plantilla], check=True, stdout=subprocess.DEVNULL)
                self.reponer()
            else:
                raise ValueError(f"unknown engine {motor}")
            self._servir(entorno)
        except BaseException:
            self.borrar()
            raise

    def _servir(self, entorno):
        # Another process may take the port between the check and the start:
        # then lighttpd exits and the next free port is tried.
        for _ in range(5):
            self.puerto = puerto_libre()
            subprocess.run([os.path.join(RAIZ, "scripts", "demo-config.sh"),
                            os.path.join(self.carpeta, "demo"), str(self.puerto), self.base, BIN],
                           check=True, env=entorno)
            self.proceso = subprocess.Popen(
                ["lighttpd", "-D", "-f", os.path.join(self.carpeta, "demo", "lighttpd.conf")])
            if self._esperar():
                return
            self.detener()
        raise RuntimeError("lighttpd did not start")

    @property
    def externa(self):
        """The database on a server (PostgreSQL or MariaDB), None on SQLite."""
        return self.postgres or self.mariadb

    @property
    def url(self):
        return f"http://127.0.0.1:{self.puerto}/"

    def _esperar(self):
        for _ in range(200):
            if self.proceso.poll() is not None:
                return False
            try:
                with urllib.request.urlopen(self.url, timeout=2) as r:
                    if r.status == 200:
                        return True
            except OSError:
                time.sleep(0.1)
        return False

    def reponer(self):
        """The demo warehouse as loaded, for the next test (each request of
        the CGI programs opens the database anew)."""
        if self.externa:
            self.externa.borrar()
            self.externa.crear()
            return
        for sufijo in ("-wal", "-shm"):
            if os.path.exists(self.base + sufijo):
                os.remove(self.base + sufijo)
        shutil.copyfile(self.plantilla, self.base)

    def detener(self):
        if self.proceso and self.proceso.poll() is None:
            self.proceso.terminate()
            self.proceso.wait(timeout=10)
        self.proceso = None

    def deposito(self, *argumentos):
        """`deposito` of the served site with `argumentos` (correr_deposito)."""
        return correr_deposito(os.path.join(self.carpeta, "demo"), *argumentos)

    def consultar(self, sql, *parametros):
        """The rows of a query, each a tuple; parameters are written `?`."""
        if self.externa:
            return self.externa.consultar(sql, *parametros)
        conexion = sqlite3.connect(self.base)
        try:
            return conexion.execute(sql, parametros).fetchall()
        finally:
            conexion.close()

    def ejecutar(self, sql):
        """Runs statements separated by semicolons, each on its own."""
        if self.externa:
            self.externa.ejecutar(sql)
            return
        conexion = sqlite3.connect(self.base, timeout=30)
        try:
            conexion.executescript(sql)
        finally:
            conexion.close()

    def borrar(self):
        self.detener()
        if self.externa:
            try:
                self.externa.borrar()
            except (subprocess.SubprocessError, OSError):
                pass  # the server may be gone already; it removes its databases with it
        shutil.rmtree(self.carpeta, ignore_errors=True)
