#!/usr/bin/python3
"""The systemd units and the tmpfiles.d line of docs/sitio/systemd, as docs/instalar.md shows
them, checked without a running systemd (PID 1 here may be another program):

- every unit passes `systemd-analyze verify` with nothing to say (a key it does not know, a
  value it cannot parse and a command that is not there are warnings it prints, so any output
  fails), the templates as instances, with /srv/deposito replaced by a folder of the test's
  that holds the built programs;
- the tmpfiles.d line, run by `systemd-tmpfiles --create` into a root folder of the test's,
  makes /run/deposito with the owner and mode the installing page's table gives (the owner
  only when run as root);
- the spawn-fcgi and fcgiwrap units start what docs/sitio/spawn-fcgi.sh and fcgiwrap.sh start,
  word for word (spawn-fcgi by its full path), with the same environment; the socket units
  listen in /run/deposito, one socket per instance, for the responder units beside them.

Environment: DEPOSITO_BIN_DIR, the built programs. Exit status 77 when systemd-analyze or
systemd-tmpfiles is missing."""

import glob
import os
import pwd
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = os.environ.get("DEPOSITO_BIN_DIR", os.path.join(RAIZ, "build", "bin"))
SITIO = os.path.join(RAIZ, "docs", "sitio")
UNIDADES = os.path.join(SITIO, "systemd")
# The instance each template is verified as.
INSTANCIAS = {"deposito-spawn-fcgi@.service": "reservas"}


def leer(ruta):
    with open(ruta, encoding="utf-8") as f:
        return f.read()


def orden_de(texto, clave="ExecStart"):
    """The words of the first `clave=` line of a unit, its continuation lines joined."""
    unido = texto.replace("\\\n", " ")
    linea = re.search(rf"^{clave}=(.*)$", unido, re.MULTILINE)
    return shlex.split(linea.group(1)) if linea else []


def orden_de_guion(texto, programa):
    """The words of the command a shell file of docs/sitio starts with `programa` (the first
    word), its continuation lines joined, `env -i VAR=...` left out."""
    unido = texto.replace("\\\n", " ")
    for linea in unido.splitlines():
        palabras = shlex.split(linea, comments=True)
        if programa in palabras:
            return palabras[palabras.index(programa):]
    return []


class UnidadesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.carpeta = tempfile.mkdtemp(prefix="deposito-unidades.")
        cls.sitio = os.path.join(cls.carpeta, "srv")
        os.makedirs(os.path.join(cls.sitio, "cgi-bin"))
        for programa in ("reservas", "ingresos"):
            shutil.copy(os.path.join(BIN, programa), os.path.join(cls.sitio, "cgi-bin"))
        cls.unidades = os.path.join(cls.carpeta, "unidades")
        os.makedirs(cls.unidades)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.carpeta, ignore_errors=True)

    def archivos(self, *extensiones):
        return sorted(r for r in glob.glob(os.path.join(UNIDADES, "*"))
                      if r.endswith(extensiones))

    def test_every_unit_verifies_without_a_word(self):
        archivos = self.archivos(".service", ".socket")
        self.assertGreaterEqual(len(archivos), 6)
        for archivo in archivos:
            nombre = os.path.basename(archivo)
            with self.subTest(nombre):
                copia = os.path.join(self.unidades, nombre)
                with open(copia, "w", encoding="utf-8") as f:
                    f.write(leer(archivo).replace("/srv/deposito", self.sitio))
                instancia = nombre.replace("@.", "@" + INSTANCIAS.get(nombre, "1") + ".")
                r = subprocess.run(["systemd-analyze", "verify",
                                    os.path.join(self.unidades, instancia)],
                                   capture_output=True, text=True, timeout=60, check=False)
                self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))

    def test_the_tmpfiles_line_makes_the_sockets_folder(self):
        raiz = os.path.join(self.carpeta, "raiz")
        os.makedirs(os.path.join(raiz, "etc"))
        # The users and groups the line names are looked up under the root.
        for archivo in ("passwd", "group"):
            shutil.copy(os.path.join("/etc", archivo), os.path.join(raiz, "etc"))
        (conf,) = self.archivos(".conf")
        r = subprocess.run(["systemd-tmpfiles", "--create", "--root=" + raiz, conf],
                           capture_output=True, text=True, timeout=60, check=False)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        datos = os.stat(os.path.join(raiz, "run", "deposito"))
        self.assertTrue(stat.S_ISDIR(datos.st_mode))
        self.assertEqual(stat.S_IMODE(datos.st_mode), 0o755)
        if os.geteuid() == 0:
            self.assertEqual(pwd.getpwuid(datos.st_uid).pw_name, "www-data")

    def test_the_units_start_what_the_shell_files_start(self):
        spawn = leer(os.path.join(SITIO, "spawn-fcgi.sh")).replace("$p", "%i")
        unidad = leer(os.path.join(UNIDADES, "deposito-spawn-fcgi@.service"))
        self.assertEqual(orden_de(unidad),
                         ["/usr/bin/spawn-fcgi"] + orden_de_guion(spawn, "spawn-fcgi")[1:])
        # The same environment as the shell file's `env -i`.
        variables = [p for p in shlex.split(spawn.replace("\\\n", " "), comments=True)
                     if re.match(r"^[A-Z]+=", p)]
        self.assertEqual(orden_de(unidad, "Environment"), variables)
        fcgiwrap = leer(os.path.join(SITIO, "fcgiwrap.sh"))
        unidad = leer(os.path.join(UNIDADES, "deposito-fcgiwrap.service"))
        self.assertEqual(orden_de(unidad),
                         ["/usr/bin/spawn-fcgi"] + orden_de_guion(fcgiwrap, "spawn-fcgi")[1:])
        for programa in ("reservas", "ingresos"):
            socket = leer(os.path.join(UNIDADES, f"deposito-{programa}@.socket"))
            self.assertEqual(orden_de(socket, "ListenStream"),
                             [f"/run/deposito/{programa}-%i.sock"])
            servicio = leer(os.path.join(UNIDADES, f"deposito-{programa}@.service"))
            self.assertEqual(orden_de(servicio), [f"/srv/deposito/cgi-bin/{programa}"])
            self.assertEqual(orden_de(servicio, "Environment"), variables)


def main():
    faltan = [p for p in ("systemd-analyze", "systemd-tmpfiles") if not shutil.which(p)]
    if faltan:
        print(f"SKIP: not installed: {', '.join(faltan)}")
        sys.exit(77)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
