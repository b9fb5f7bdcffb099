#!/usr/bin/python3
"""The shell examples of README.md and docs/*.md that are marked runnable, run against the demo
warehouse served by lighttpd (tests/support/servidor_demo.py) on a free port of 127.0.0.1.

A runnable example is a fenced block opened with ```sh runnable: requests to the demo at
http://127.0.0.1:8080, as a reader sends them to scripts/run-demo.sh, and commands run in its
folder run/ (the operators' command run/cgi-bin/deposito), which become the served demo's. Each page's examples run in
the page's order on a demo loaded afresh for that page, with the port put in; each must exit 0.
When a plain ``` block follows an example (only blank lines between), it is the answer the page
shows: the example's output must be the same lines, the Date, Server and Content-Length headers
(the log member's length follows the run's folders) and the clock
times of the log member aside, up to a line `…` where the page cuts a long answer."""

import glob
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from servidor_demo import RAIZ, ServidorDemo  # noqa: E402

MARCA = "```sh runnable"
CORTE = "…"


def ejemplos(texto):
    """The runnable examples of a page, each (its first line number, its commands, the answer
    shown after it or None)."""
    lineas = texto.split("\n")
    encontrados = []
    i = 0
    while i < len(lineas):
        if lineas[i].strip() != MARCA:
            i += 1
            continue
        inicio = i + 1
        fin = lineas.index("```", inicio)
        comandos = "\n".join(lineas[inicio:fin])
        j = fin + 1
        while j < len(lineas) and lineas[j].strip() == "":
            j += 1
        mostrada = None
        if j < len(lineas) and lineas[j] == "```":
            cierre = lineas.index("```", j + 1)
            mostrada = lineas[j + 1:cierre]
            fin = cierre
        encontrados.append((inicio, comandos, mostrada))
        i = fin + 1
    return encontrados


def normalizar(lineas):
    fuera = []
    for linea in lineas:
        linea = linea.rstrip("\r")
        if linea.startswith(("Date:", "Server:", "Content-Length:")):
            continue
        # The log's times: milliseconds take two digits at least (":07" up to ":999").
        linea = re.sub(r"\b\d\d:\d\d:\d\d:\d{2,3} - ", "hh:mm:ss:mmm - ", linea)
        linea = re.sub(r"/tmp/deposito-servida\.[^/]+/", "/tmp/deposito-servida.XXXXXXXX/", linea)
        fuera.append(linea)
    while fuera and fuera[-1] == "":
        fuera.pop()
    return fuera


def paginas():
    return [os.path.join(RAIZ, "README.md")] + sorted(glob.glob(os.path.join(RAIZ, "docs", "*.md")))


class EjemplosDocsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.demo = ServidorDemo()

    @classmethod
    def tearDownClass(cls):
        cls.demo.borrar()

    def test_the_pages_hold_runnable_examples(self):
        total = sum(len(ejemplos(open(p, encoding="utf-8").read())) for p in paginas())
        self.assertGreaterEqual(total, 15)

    def test_every_runnable_example_runs_and_answers_as_shown(self):
        for pagina in paginas():
            with open(pagina, encoding="utf-8") as f:
                casos = ejemplos(f.read())
            if not casos:
                continue
            self.demo.reponer()
            nombre = os.path.relpath(pagina, RAIZ)
            for linea, comandos, mostrada in casos:
                with self.subTest(f"{nombre}:{linea}"):
                    guion = comandos.replace("127.0.0.1:8080", f"127.0.0.1:{self.demo.puerto}")
                    # The demo's folder, run/ as scripts/run-demo.sh makes it, is the served one's.
                    guion = re.sub(r"(?<![\w./-])run/",
                                   os.path.join(self.demo.carpeta, "demo") + "/", guion)
                    r = subprocess.run(["bash", "-euo", "pipefail", "-c", guion], cwd=RAIZ,
                                       capture_output=True, timeout=60, check=False)
                    # The programs answer in Windows-1252, the operators' command writes UTF-8.
                    try:
                        salida = r.stdout.decode("utf-8")
                    except UnicodeDecodeError:
                        salida = r.stdout.decode("cp1252")
                    self.assertEqual(r.returncode, 0, f"{comandos}\n{r.stderr.decode()}")
                    if mostrada is None:
                        continue
                    esperada = normalizar(mostrada)
                    obtenida = normalizar(salida.split("\n"))
                    if CORTE in esperada:
                        esperada = esperada[:esperada.index(CORTE)]
                        obtenida = obtenida[:len(esperada)]
                    self.assertEqual(obtenida, esperada, comandos)


if __name__ == "__main__":
    unittest.main(verbosity=2)
