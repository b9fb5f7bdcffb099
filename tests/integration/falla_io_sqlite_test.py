#!/usr/bin/python3
"""One failed read, write or flush of the SQLite database's files under each save and undo.

The programs run as CGI processes on a copy of the demo database, with the library
tests/falla_io/falla_io.cpp preloaded: it fails the Nth read (read, pread) or the Nth write
(write, pwrite, fsync, fdatasync) the process makes on the database's main, -journal, -wal and
-shm files, with one errno. For each journal mode (WAL and DELETE, the data source's
JournalMode), each case below, each class of call and errno, the sweep runs N = 1 up to the
number of such calls the case makes without a failure (counted first by the library), each
trial on a fresh copy of the database. After each trial the answer must agree with what was
stored: done (code 0) when the rows of the tables a save writes changed, not done (another
code, or no JSON answer) when they are as before.

Without a failure the cases answer as they always do; the trials that answer done with rows
other than the case's own without a failure (a read that failed only its statement) are
counted and printed, not failed: the checks of the actions answer for those.

    tests/integration/falla_io_sqlite_test.py --biblioteca <falla_io.so>

Environment: DEPOSITO_BIN_DIR (the built programs), DEPOSITO_CIFRAS.
"""

import argparse
import errno
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import urllib.parse
from concurrent.futures import ThreadPoolExecutor

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.dirname(os.path.dirname(AQUI))
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "concurrencia"))
from carga import escribir_cifras  # noqa: E402

BIN = os.environ.get("DEPOSITO_BIN_DIR", os.path.join(RAIZ, "build", "bin"))
PRUEBA = "falla_io_sqlite"
# The tables the saves and undos write, each with the columns that hold the time of the request
# (left out of the comparison with the run without a failure).
TABLAS = {
    "ZQM00006": (),
    "ZQM00014": ("fecha",),
    "ZQM00005": ("fecha",),
    "ZQM00040": ("fecha", "hora"),
    "ZQM00003": (),
}
# Requests that bring the demo to the state the cases start from: reservation 40002 at its
# packing of article 1008 (20), so that one more is an over-pick.
PREPARACION = [
    ("reservas", "resSalvoLineaPickeo", "PDA1",
     {"codigo": 40002, "articuloCodigo": 1008, "cantidad": 12, "caja": "CARRO-01",
      "ubicacion": "A-01", "cliente": 1}),
]
# (name, program, action, device, fields, code without a failure)
CASOS = [
    ("primer pickeo de 40001", "reservas", "resSalvoLineaPickeo", "PDA1",
     {"codigo": 40001, "articuloCodigo": 1012, "cantidad": 1, "caja": "CARRO-01",
      "ubicacion": "C-05", "cliente": 1}, 0),
    ("pickeo de 40002/1008 sobre el empaque", "reservas", "resSalvoLineaPickeo", "PDA1",
     {"codigo": 40002, "articuloCodigo": 1008, "cantidad": 1, "caja": "CARRO-01",
      "ubicacion": "A-01", "cliente": 1}, None),
    ("pickeo de 40002/1020", "reservas", "resSalvoLineaPickeo", "PDA2",
     {"codigo": 40002, "articuloCodigo": 1020, "cantidad": 1, "caja": "CARRO-02",
      "ubicacion": "D-01", "cliente": 1}, 0),
    ("deshacer 40002/1008", "reservas", "borrar_pickeos", "PDA1",
     {"codigo": 40002, "articuloCodigo": 1008, "caja": "CARRO-01"}, 0),
    ("linea de 7101/1081", "ingresos", "salvoLinea", "PDA1",
     {"codigo": 7101, "articuloCodigo": 1081, "cantidad": 2, "unidades": 1, "caja": "C-01",
      "ubicacion": "", "categoria": "CAT-SECO", "daniada": 0, "cliente": 1}, 0),
    ("borrar linea de 7102/1001", "ingresos", "borro_linea", "PDA1",
     {"codigo": 7102, "articuloCodigo": 1001, "caja": "C-01"}, 0),
]
# The errnos of each class of call: a read that SQLite reports as an I/O error (it rolls the
# transaction back) and one it reports as corruption (only the statement fails); a full disk
# and an I/O error on a write or flush.
ERRNOS = {
    "lectura": [errno.ETIMEDOUT, errno.EIO],
    "escritura": [errno.ENOSPC, errno.EIO],
}
MODOS = ["WAL", "DELETE"]
TRABAJADORES = 2
ESPERA_S = 60


class Puesto:
    """A folder of one worker: a copy of both programs with their site.cfg, the ODBC settings of
    each journal mode, and the database file the trials of that worker use."""

    def __init__(self, carpeta, indice):
        self.carpeta = os.path.join(carpeta, f"puesto{indice}")
        self.base = os.path.join(self.carpeta, "deposito.db")
        demo = os.path.join(self.carpeta, "demo")
        subprocess.run([os.path.join(RAIZ, "scripts", "demo-config.sh"), demo, "1", self.base,
                        BIN], check=True, stdout=subprocess.DEVNULL)
        self.cgi = os.path.join(demo, "cgi-bin")
        self.odbc = {}
        for modo in MODOS:
            carpeta_odbc = os.path.join(self.carpeta, f"odbc-{modo}")
            shutil.copytree(os.path.join(demo, "odbc"), carpeta_odbc)
            ini = os.path.join(carpeta_odbc, "odbc.ini")
            with open(ini, encoding="utf-8") as f:
                texto = f.read()
            with open(ini, "w", encoding="utf-8") as f:
                f.write(texto.replace("JournalMode=WAL", f"JournalMode={modo}"))
            self.odbc[modo] = carpeta_odbc
        self.precarga = precarga(os.path.join(self.cgi, "reservas"))

    def reponer(self, plantilla):
        for sufijo in ("-journal", "-wal", "-shm"):
            if os.path.exists(self.base + sufijo):
                os.remove(self.base + sufijo)
        shutil.copyfile(plantilla, self.base)

    def pedir(self, modo, programa, accion, dispositivo, campos, falla=None, cuenta=None):
        """Runs `programa` for one POST of `campos` to `accion`, as a web server runs a CGI
        program: the answer's code (None without the JSON of an action) and its status."""
        cuerpo = urllib.parse.urlencode(campos).encode("cp1252")
        entorno = {
            "GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.1",
            "SERVER_NAME": "127.0.0.1", "SERVER_PORT": "80", "REMOTE_ADDR": "127.0.0.1",
            "REQUEST_METHOD": "POST", "SCRIPT_NAME": f"/{programa}", "PATH_INFO": f"/{accion}",
            "QUERY_STRING": "", "CONTENT_TYPE": "application/x-www-form-urlencoded",
            "CONTENT_LENGTH": str(len(cuerpo)), "HTTP_COOKIE": f"dispositivo={dispositivo}",
            "ODBCSYSINI": self.odbc[modo], "ODBCINI": os.path.join(self.odbc[modo],
                                                                   "odbc-user.ini"),
            "LANG": "C.UTF-8",
        }
        # A sanitized build's programs find their settings in the environment they are given.
        for variable in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if variable in os.environ:
                entorno[variable] = os.environ[variable]
        if falla is not None or cuenta is not None:
            entorno.update({"LD_PRELOAD": self.precarga, "FALLA_IO_BASE": self.base})
        if falla is not None:
            clase, llamada, numero_errno = falla
            entorno.update({"FALLA_IO_CLASE": clase, "FALLA_IO_LLAMADA": str(llamada),
                            "FALLA_IO_ERRNO": str(numero_errno)})
        if cuenta is not None:
            entorno["FALLA_IO_CUENTA"] = cuenta
        proceso = subprocess.run([os.path.join(self.cgi, programa)], input=cuerpo, env=entorno,
                                 capture_output=True, timeout=ESPERA_S, check=False)
        cabeza, _, texto = proceso.stdout.partition(b"\r\n\r\n")
        if not texto:
            cabeza, _, texto = proceso.stdout.partition(b"\n\n")
        estado = 200
        for linea in cabeza.decode("latin-1").splitlines():
            if linea.lower().startswith("status:"):
                estado = int(linea.split()[1])
        try:
            return json.loads(texto.decode("cp1252"))["codigo"], estado
        except (ValueError, KeyError, TypeError):
            return None, estado


def precarga(programa):
    """LD_PRELOAD for `programa`: the library, after the AddressSanitizer runtime when the
    program loads that as a shared library (GCC's sanitized builds), which must come first.
    Clang's sanitized programs carry the runtime themselves; its functions pass the calls on to
    the library."""
    salida = subprocess.run(["ldd", programa], capture_output=True, text=True,
                            check=False).stdout
    for linea in salida.splitlines():
        if "libasan.so" in linea and "=>" in linea:
            return linea.split("=>")[1].split()[0] + ":" + BIBLIOTECA
    return BIBLIOTECA


def filas(base):
    """The rows of TABLAS in `base`, each table's sorted: all their columns, and without the
    time columns."""
    conexion = sqlite3.connect(f"file:{base}?mode=ro", uri=True)
    try:
        todas, sin_horas = {}, {}
        for tabla, horas in TABLAS.items():
            columnas = [c[1] for c in conexion.execute(f"PRAGMA table_info({tabla})")]
            leidas = conexion.execute(f"SELECT {', '.join(columnas)} FROM {tabla}").fetchall()
            fuera = [i for i, c in enumerate(columnas) if c in horas]
            todas[tabla] = sorted(leidas, key=repr)
            sin_horas[tabla] = sorted((tuple(v for i, v in enumerate(fila) if i not in fuera)
                                       for fila in leidas), key=repr)
        return todas, sin_horas
    finally:
        conexion.close()


def preparar(carpeta, puesto):
    """The database each trial starts from, per journal mode."""
    demo = os.path.join(carpeta, "demo.db")
    subprocess.run([os.path.join(RAIZ, "scripts", "load-demo-sqlite.sh"), demo], check=True,
                   stdout=subprocess.DEVNULL)
    puesto.reponer(demo)
    for programa, accion, dispositivo, campos in PREPARACION:
        codigo, _ = puesto.pedir("WAL", programa, accion, dispositivo, campos)
        if codigo != 0:
            raise RuntimeError(f"preparing the database: {accion} {campos} answered {codigo}")
    conexion = sqlite3.connect(puesto.base)
    conexion.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    conexion.close()
    plantillas = {}
    for modo in MODOS:
        plantilla = os.path.join(carpeta, f"plantilla-{modo}.db")
        shutil.copyfile(puesto.base, plantilla)
        conexion = sqlite3.connect(plantilla)
        conexion.execute(f"PRAGMA journal_mode={modo}")
        conexion.close()
        for sufijo in ("-wal", "-shm"):
            if os.path.exists(plantilla + sufijo):
                os.remove(plantilla + sufijo)
        plantillas[modo] = plantilla
    return plantillas


class Barrido:
    """The trials of every mode and case, on TRABAJADORES workers."""

    def __init__(self, carpeta):
        self.puestos = [Puesto(carpeta, i) for i in range(TRABAJADORES)]
        self.plantillas = preparar(carpeta, self.puestos[0])
        self.peticiones = len(PREPARACION)
        self.filas_revisadas = 0
        # per mode: trials, disagreements, done with other rows
        self.cifras = {modo: [0, 0, 0] for modo in MODOS}
        self.desacuerdos = []
        self.respuestas = {}

    def referencia(self, modo, caso):
        """What the case answers and stores without a failure, and how many calls of each class
        it makes on the database's files."""
        nombre, programa, accion, dispositivo, campos, esperado = caso
        puesto = self.puestos[0]
        puesto.reponer(self.plantillas[modo])
        cuenta = os.path.join(puesto.carpeta, "cuenta")
        codigo, _ = puesto.pedir(modo, programa, accion, dispositivo, campos, cuenta=cuenta)
        self.peticiones += 1
        if esperado is not None and codigo != esperado:
            raise AssertionError(f"{modo} {nombre}: answered {codigo} without a failure")
        if esperado is None and codigo in (0, None):
            raise AssertionError(f"{modo} {nombre}: answered {codigo} without a failure")
        with open(cuenta, encoding="ascii") as f:
            llamadas = {clase: int(n) for clase, n in (linea.split() for linea in f)}
        if llamadas["lectura"] == 0:
            raise AssertionError(f"{modo} {nombre}: the library saw no read of the database's "
                                 "files: it is not in the programs")
        return codigo, filas(puesto.base)[1], llamadas

    def ensayo(self, puesto, modo, caso, falla):
        nombre, programa, accion, dispositivo, campos, _ = caso
        puesto.reponer(self.plantillas[modo])
        codigo, estado = puesto.pedir(modo, programa, accion, dispositivo, campos, falla=falla)
        return (codigo, estado) + filas(puesto.base)

    def correr(self):
        for modo in MODOS:
            antes = filas(self.plantillas[modo])[0]
            for caso in CASOS:
                codigo_ref, filas_ref, llamadas = self.referencia(modo, caso)
                print(f"{modo:6} {caso[0]}: answers {codigo_ref}, {llamadas['lectura']} reads "
                      f"and {llamadas['escritura']} writes of the database's files", flush=True)
                fallas = [(clase, n, e) for clase, errnos in ERRNOS.items() for e in errnos
                          for n in range(1, llamadas[clase] + 1)]
                with ThreadPoolExecutor(TRABAJADORES) as grupo:
                    trozos = [fallas[i::TRABAJADORES] for i in range(TRABAJADORES)]
                    hechos = grupo.map(
                        lambda par: [(f, self.ensayo(par[0], modo, caso, f)) for f in par[1]],
                        zip(self.puestos, trozos))
                    resultados = [r for trozo in hechos for r in trozo]
                for falla, (codigo, estado, despues, sin_horas) in resultados:
                    self.anotar(modo, caso, falla, codigo, estado, antes, despues, sin_horas,
                                filas_ref)

    def anotar(self, modo, caso, falla, codigo, estado, antes, despues, sin_horas, filas_ref):
        cifras = self.cifras[modo]
        cifras[0] += 1
        self.peticiones += 1
        self.filas_revisadas += sum(len(v) for v in despues.values())
        clave = codigo if codigo is not None else f"status {estado}"
        self.respuestas[clave] = self.respuestas.get(clave, 0) + 1
        guardo = despues != antes
        if (codigo == 0) != guardo:
            cifras[1] += 1
            clase, llamada, numero_errno = falla
            cambios = {t: len(set(despues[t]) ^ set(antes[t])) for t in TABLAS
                       if despues[t] != antes[t]}
            self.desacuerdos.append(
                f"{modo} {caso[0]}: {clase} {llamada} with {errno.errorcode[numero_errno]}: "
                f"answered {clave}, " + (f"rows changed {cambios}" if guardo else "nothing stored"))
        elif codigo == 0 and sin_horas != filas_ref:
            cifras[2] += 1


def main():
    global BIBLIOTECA
    opciones = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    opciones.add_argument("--biblioteca", required=True, help="the built falla_io library")
    BIBLIOTECA = os.path.abspath(opciones.parse_args().biblioteca)
    carpeta = tempfile.mkdtemp(prefix="deposito-falla-io.")
    try:
        barrido = Barrido(carpeta)
        barrido.correr()
    finally:
        shutil.rmtree(carpeta, ignore_errors=True)
    for linea in barrido.desacuerdos:
        print("  " + linea)
    ensayos = sum(c[0] for c in barrido.cifras.values())
    desacuerdos = sum(c[1] for c in barrido.cifras.values())
    for modo, (n, malos, otros) in barrido.cifras.items():
        print(f"{modo}: {n} trials, {malos} answers that disagree with what was stored, "
              f"{otros} done with other rows than without a failure")
    print("answers: " + ", ".join(f"{k}: {v}" for k, v in sorted(barrido.respuestas.items(),
                                                                   key=str)))
    escribir_cifras(PRUEBA, {"peticiones": barrido.peticiones, "fallas_inyectadas": ensayos,
                             "filas_revisadas": barrido.filas_revisadas,
                             "violaciones": desacuerdos})
    print(f"{ensayos} trials, {desacuerdos} disagreements")
    return 1 if desacuerdos else 0


BIBLIOTECA = None

if __name__ == "__main__":
    sys.exit(main())
