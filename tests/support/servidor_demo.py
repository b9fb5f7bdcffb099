"""The demo warehouse served by lighttpd on a free 127.0.0.1 port, for the
tests that work the programs as a web server serves them (browser, devices
at once). Environment: DEPOSITO_BIN_DIR, the built programs."""

import os
import random
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import time
import urllib.request

RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = os.environ.get("DEPOSITO_BIN_DIR", os.path.join(RAIZ, "build", "bin"))


def puerto_libre():
    for _ in range(50):
        puerto = random.randint(20000, 60000)
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", puerto)) != 0:
                return puerto
    raise RuntimeError("no free port on 127.0.0.1")


class ServidorDemo:
    """The demo warehouse in a throwaway folder, served by lighttpd."""

    def __init__(self):
        self.carpeta = tempfile.mkdtemp(prefix="deposito-browser.")
        self.base = os.path.join(self.carpeta, "deposito.db")
        self.plantilla = os.path.join(self.carpeta, "plantilla.db")
        self.proceso = None
        subprocess.run([os.path.join(RAIZ, "scripts", "load-demo-sqlite.sh"), self.plantilla],
                       check=True, stdout=subprocess.DEVNULL)
        self.reponer()
        # Another process may take the port between the check and the start:
        # then lighttpd exits and the next free port is tried.
        for _ in range(5):
            self.puerto = puerto_libre()
            subprocess.run([os.path.join(RAIZ, "scripts", "demo-config.sh"),
                            os.path.join(self.carpeta, "demo"), str(self.puerto), self.base, BIN],
                           check=True)
            self.proceso = subprocess.Popen(
                ["lighttpd", "-D", "-f", os.path.join(self.carpeta, "demo", "lighttpd.conf")])
            if self._esperar():
                return
            self.detener()
        raise RuntimeError("lighttpd did not start")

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
        the CGI programs opens the file anew)."""
        for sufijo in ("-wal", "-shm"):
            if os.path.exists(self.base + sufijo):
                os.remove(self.base + sufijo)
        shutil.copyfile(self.plantilla, self.base)

    def detener(self):
        if self.proceso and self.proceso.poll() is None:
            self.proceso.terminate()
            self.proceso.wait(timeout=10)
        self.proceso = None

    def consultar(self, sql, *parametros):
        conexion = sqlite3.connect(self.base)
        try:
            return conexion.execute(sql, parametros).fetchall()
        finally:
            conexion.close()

    def borrar(self):
        self.detener()
        shutil.rmtree(self.carpeta, ignore_errors=True)
