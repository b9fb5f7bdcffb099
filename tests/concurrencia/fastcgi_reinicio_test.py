#!/usr/bin/python3
"""Both programs as FastCGI responders through a database server's restart.

lighttpd serves the demo warehouse with both programs as FastCGI responders
(mod_fastcgi, two processes of each) against a PostgreSQL or MariaDB server
of the test's own (--motor postgresql, the default, or mariadb). Devices
send a bounded mix of saves, undos and reads while the server is stopped
(fast: its connections are ended) and started again in the middle. Shows
that:

- the responder processes are the same before and after (no process died
  or was started again: each kept its connections and found them dead);
- every answer while the server is down is a well-formed answer, the JSON of
  its action with error 400 or 404 or the status-500 page, never a hang or a
  garbled answer, and none says done;
- once the server accepts connections again, at most RECUPERACION requests
  of those sent afterwards meet the fault and every one sent RECUPERACION_S
  seconds later answers as on a working database (a responder whose kept
  session is gone finds out at the request's first statement and serves the
  request again on a new one);
- what each device has stored is exactly what its done answers said (an
  error answer stored nothing), and the load's invariants hold;
- the health check /salud of both programs answers 503 while the server is
  down and 200 once it serves again.

The devices send until the test tells them to stop; each outage lasts until
a number of requests met it, and the next step waits until a number were
answered once the server was back (fallas_base_test.ServidorPropio), each
wait bounded. Short by default: 6 devices, one restart. Environment:
DEPOSITO_FASTCGI_REINICIOS=N for N restarts; DEPOSITO_BIN_DIR (the built
programs), DEPOSITO_CIFRAS.
"""

import argparse
import os
import sys
import time
import urllib.error
import urllib.request

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, AQUI)
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "support"))
from carga import (Carga, correr_prueba, escribir_cifras, esperar_respondidas,  # noqa: E402
                   imprimir_respuestas, imprimir_revisiones, revisar_carga, revisar_guardado,
                   stock_inicial)
from fallas_base_test import (DE_VUELTA, DURACION_S, ESPERA_S, MariaDbPropio,  # noqa: E402
                              PostgresPropio)
from servidor_demo import MARIADB, POSTGRESQL, ServidorDemo  # noqa: E402

PROGRAMAS = ("reservas", "ingresos")
PROCESOS = 2  # of each program
DISPOSITIVOS = 6
PETICIONES_DESPUES = 10
SEMILLA = 20261215
# Seconds a device waits at most between two requests: a responder answers in milliseconds.
PAUSA = 0.2
# Requests sent after the server is back that may still meet the fault, and the seconds after
# which none may.
RECUPERACION = 0
RECUPERACION_S = 1.0
CODIGOS_DE_FALLA = (400, 404, None)  # None: the status-500 page


def reinicios():
    texto = os.environ.get("DEPOSITO_FASTCGI_REINICIOS", "1")
    if not texto.isdigit() or int(texto) < 1:
        raise SystemExit("DEPOSITO_FASTCGI_REINICIOS is a whole number from 1")
    return int(texto)


class ServidorFastCgi(ServidorDemo):
    """The demo served with both programs as FastCGI responders."""

    def _servir(self, entorno):
        entorno = dict(entorno, DEPOSITO_DEMO_FASTCGI="1", DEPOSITO_DEMO_PROCESOS=str(PROCESOS))
        super()._servir(entorno)

    def respondedores(self):
        """{program: set of pids} of the processes running the demo's copies of the programs."""
        archivos = {os.path.realpath(os.path.join(self.carpeta, "demo", "cgi-bin", p)): p
                    for p in PROGRAMAS}
        pids = {p: set() for p in PROGRAMAS}
        for entrada in os.listdir("/proc"):
            if not entrada.isdigit():
                continue
            try:
                programa = archivos.get(os.readlink(f"/proc/{entrada}/exe"))
            except OSError:
                continue  # ended meanwhile, or not ours to read
            if programa:
                pids[programa].add(int(entrada))
        return pids


class ReinicioFastCgi:
    """The restart test, mixed into a case with a server of its own (ServidorPropio)."""

    SERVIDOR = ServidorFastCgi
    PRUEBA = None

    def revisar_recuperacion(self, respuestas, caidas):
        """Per restart, the answers to requests sent once the server was back that met the
        fault; fails past the bounds."""
        for n, (_, _, _, de_vuelta) in enumerate(caidas):
            hasta = caidas[n + 1][0] if n + 1 < len(caidas) else float("inf")
            # Answered before the next restart began.
            despues = sorted((inicio, accion, codigo) for accion, inicio, fin, codigo, _ in respuestas
                             if de_vuelta <= inicio and fin < hasta)
            fallidas = [(round(i - de_vuelta, 2), a, c) for i, a, c in despues
                        if c in CODIGOS_DE_FALLA]
            print(f"  restart {n + 1}: {len(despues)} requests sent once the server was back, "
                  f"{len(fallidas)} met the fault {fallidas[:10]}")
            self.assertGreater(len(despues), 0, "no request sent after the restart")
            self.assertLessEqual(len(fallidas), RECUPERACION,
                                 "too many requests failed after the server was back")
            tarde = [f for f in fallidas if f[0] >= RECUPERACION_S]
            self.assertEqual(tarde, [], f"requests failed {RECUPERACION_S} s after the restart")

    def con_el_servidor(self, detenido):
        """The health check of both programs: 503 while the server is down, 200 once requests
        are answered again."""
        for programa in PROGRAMAS:
            try:
                with urllib.request.urlopen(self.servidor.url + programa + "/salud",
                                            timeout=30) as r:
                    estado, cuerpo = r.status, r.read()
            except urllib.error.HTTPError as e:
                estado, cuerpo = e.code, e.read()
            print(f"  {programa}/salud: {estado} {cuerpo!r}")
            self.assertEqual(estado, 503 if detenido else 200, cuerpo)

    def test_responders_survive_a_database_restart(self):
        rondas = reinicios()
        inicial = stock_inicial(self.servidor)
        # The first requests open the responders' connections.
        previa = Carga(self.servidor, DISPOSITIVOS, 2, SEMILLA - 1).correr()
        self.assertEqual(previa.fuera_de_lugar, [], "answers out of place before the restart")
        antes = self.servidor.respondedores()
        print(f"  responders: {antes}")
        for programa in PROGRAMAS:
            self.assertEqual(len(antes[programa]), PROCESOS, f"{programa} responders")

        carga = Carga(self.servidor, DISPOSITIVOS, None, SEMILLA, duracion=DURACION_S,
                      con_fallas=True, admite_500=True, pausa=PAUSA)
        carga.iniciar()
        caidas = []
        try:
            # The first restart once the devices are at work on the working server, each next
            # one once requests were answered after the server was back (detener_y_arrancar).
            esperar_respondidas(carga, 0.0, DE_VUELTA, ESPERA_S)
            for _ in range(rondas):
                parada = time.monotonic()
                caidas.append((parada,) + self.detener_y_arrancar("fast", carga))
        finally:
            carga.parar()
        durante = carga.esperar()
        imprimir_respuestas(durante)
        self.assertEqual(durante.fuera_de_lugar, [], "answers out of place")

        # While the server was down only errors.
        en_caida = [(accion, codigo) for accion, inicio, fin, codigo, _ in durante.respuestas
                    for _, detenido, arranque, _ in caidas
                    if detenido <= inicio and fin <= arranque]
        print(f"  {len(en_caida)} requests sent and answered while the server was down")
        self.assertGreater(len(en_caida), 0, "no request met the stopped server")
        self.assertEqual([r for r in en_caida if r[1] not in CODIGOS_DE_FALLA], [],
                         "answered other than an error while the server was down")
        self.revisar_recuperacion(durante.respuestas, caidas)

        # What each device stored is what its done answers said: an error stored nothing.
        diferencias = []
        filas_modelo, violaciones_modelo = revisar_guardado(self.servidor, carga.modelo,
                                                            diferencias)
        print(f"  stored against answered: {filas_modelo} rows checked, "
              f"{violaciones_modelo} violations")

        despues = Carga(self.servidor, DISPOSITIVOS, PETICIONES_DESPUES, SEMILLA + 1)
        resultado_despues = despues.correr()
        imprimir_respuestas(resultado_despues)
        revisiones = revisar_carga(self.servidor, inicial, despues)
        revisiones.append(("lo guardado durante los reinicios no es lo respondido", filas_modelo,
                           violaciones_modelo))
        imprimir_revisiones(revisiones)
        final = self.servidor.respondedores()
        print(f"  responders afterwards: {final}")

        violaciones = sum(v for _, _, v in revisiones) + len(resultado_despues.fuera_de_lugar)
        escribir_cifras(self.PRUEBA, {
            "peticiones": previa.peticiones + durante.peticiones + resultado_despues.peticiones,
            "fallas_inyectadas": rondas,
            "filas_revisadas": sum(f for _, f, _ in revisiones),
            "violaciones": violaciones})
        self.assertEqual(final, antes, "responder processes changed")
        self.assertEqual(resultado_despues.fuera_de_lugar, [], "answers out of place afterwards")
        self.assertEqual(diferencias, [], "stored other than the answers said")
        self.assertEqual([r for r in revisiones if r[2]], [], "invariants broken")


class FastCgiReinicioPostgresTest(ReinicioFastCgi, PostgresPropio):
    PRUEBA = "fastcgi_reinicio_postgresql"


class FastCgiReinicioMariaDbTest(ReinicioFastCgi, MariaDbPropio):
    PRUEBA = "fastcgi_reinicio_mariadb"


PRUEBAS = {POSTGRESQL: FastCgiReinicioPostgresTest, MARIADB: FastCgiReinicioMariaDbTest}

if __name__ == "__main__":
    opciones = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    opciones.add_argument("--motor", choices=sorted(PRUEBAS), default=POSTGRESQL)
    sys.exit(correr_prueba(PRUEBAS[opciones.parse_args().motor]))
