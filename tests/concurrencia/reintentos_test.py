#!/usr/bin/python3
"""Saves sent again with their Idempotency-Key through lighttpd are stored once.

- Eight copies of one pick with one key arrive at once: every copy is answered
  the same bytes, and one pick, one stock movement and one device operation
  are stored.
- The lost reply: a relay on 127.0.0.1 between the device and lighttpd drops
  the answer of a save (the program has committed: its answer is on the way)
  and closes the device's connection; the device sends the same request again
  with its key and is answered done; one row of each kind is stored. For a
  pick and for a received line.

Bounded: 8 + 4 requests, each with a timeout; the relay stops with the test.
Usage: reintentos_test.py --motor sqlite|postgresql|mariadb [--fastcgi]
Environment: DEPOSITO_BIN_DIR (the built programs), DEPOSITO_PG_PORT,
DEPOSITO_MARIADB_PORT (skipped, exit 77, without the server).
"""

import http.client
import json
import os
import socket
import sys
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from carga import registrar_dispositivos  # noqa: E402
from servidor_demo import MARIADB, POSTGRESQL, SQLITE, ServidorDemo  # noqa: E402

MOTORES = {"sqlite": SQLITE, "postgresql": POSTGRESQL, "mariadb": MARIADB}
PUERTOS = {"postgresql": "DEPOSITO_PG_PORT", "mariadb": "DEPOSITO_MARIADB_PORT"}
SALTADA = 77
ESPERA = 60  # seconds a request may take

# Reservation 40002 of the demo, article 1008 at A-01; receiving document 7101, article 1081.
PICKEO = ("reservas/resSalvoLineaPickeo",
          {"codigo": 40002, "articuloCodigo": 1008, "cantidad": 1, "caja": "CARRO-01",
           "ubicacion": "A-01", "cliente": 1})
INGRESO = ("ingresos/salvoLinea",
           {"codigo": 7101, "articuloCodigo": 1081, "cantidad": 5, "unidades": 1, "caja": "C-01",
            "ubicacion": "A-01", "categoria": "CAT-SECO", "daniada": 0, "cliente": 1})

GUARDADO = [
    ("picks", "SELECT COUNT(*) FROM ZQM00006 WHERE dispositivo = ?"),
    ("received lines", "SELECT COUNT(*) FROM ZQM00003 WHERE dispositivo = ?"),
    ("movements", "SELECT COUNT(*) FROM ZQM00014 WHERE dispositivo = ?"),
    ("device operations", "SELECT COUNT(*) FROM ZQM00040 WHERE dispositivo = ?"),
]


def pedir(puerto, ruta, campos, dispositivo, clave):
    """(status, body bytes) of one POST through 127.0.0.1:puerto."""
    conexion = http.client.HTTPConnection("127.0.0.1", puerto, timeout=ESPERA)
    try:
        conexion.request("POST", "/" + ruta, body=urllib.parse.urlencode(campos),
                         headers={"Cookie": f"dispositivo={dispositivo}",
                                  "Content-Type": "application/x-www-form-urlencoded",
                                  "Idempotency-Key": clave})
        respuesta = conexion.getresponse()
        return respuesta.status, respuesta.read()
    finally:
        conexion.close()


class Relevo:
    """A TCP relay on 127.0.0.1 in front of the web server. Armed, it drops the answer of the
    next request: when the server's first bytes arrive it closes both connections, so the
    device never reads them (the program has answered, so it has committed)."""

    def __init__(self, puerto_servidor):
        self.destino = ("127.0.0.1", int(puerto_servidor))
        self.escucha = socket.create_server(("127.0.0.1", 0))
        self.puerto = self.escucha.getsockname()[1]
        self.cerrojo = threading.Lock()
        self.armado = False
        self.cortes = 0
        threading.Thread(target=self._aceptar, daemon=True).start()

    def armar(self):
        with self.cerrojo:
            self.armado = True

    def cerrar(self):
        self.escucha.close()

    def _aceptar(self):
        while True:
            try:
                cliente, _ = self.escucha.accept()
                servidor = socket.create_connection(self.destino, timeout=ESPERA)
            except OSError:
                if self.escucha.fileno() == -1:
                    return
                continue
            par = (cliente, servidor)
            threading.Thread(target=self._pasar, args=(par, 0, 1, False), daemon=True).start()
            threading.Thread(target=self._pasar, args=(par, 1, 0, True), daemon=True).start()

    def _pasar(self, par, desde, hacia, es_respuesta):
        try:
            while datos := par[desde].recv(65536):
                if es_respuesta:
                    with self.cerrojo:
                        cortar, self.armado = self.armado, False
                    if cortar:
                        self.cortes += 1
                        break
                    es_respuesta = False  # the rest of an answer passed on goes on
                par[hacia].sendall(datos)
        except OSError:
            pass
        for extremo in par:
            try:
                extremo.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            extremo.close()


class ReintentosTest(unittest.TestCase):
    MOTOR = SQLITE

    def setUp(self):
        self.servidor = ServidorDemo(self.MOTOR)
        registrar_dispositivos(self.servidor, 5)
        self.relevo = Relevo(self.servidor.puerto)

    def tearDown(self):
        self.relevo.cerrar()
        self.servidor.borrar()

    def guardado(self, dispositivo):
        return {nombre: self.servidor.consultar(consulta, dispositivo)[0][0]
                for nombre, consulta in GUARDADO}

    def diario(self, clave, filas):
        """(code, repeated) of the journal rows of `clave`, once there are `filas` of them (at
        most ESPERA seconds)."""
        limite = time.monotonic() + ESPERA
        while True:
            hechas = self.servidor.consultar(
                "SELECT codigo, repetida FROM ZQM00051 WHERE clave = ? ORDER BY id", clave)
            if len(hechas) >= filas or time.monotonic() > limite:
                return hechas
            time.sleep(0.01)

    def test_eight_copies_at_once_store_one_pick(self):
        dispositivo, clave = "PDA5", "ocho-a-la-vez"
        antes = self.guardado(dispositivo)
        respuestas = [None] * 8

        def enviar(i):
            respuestas[i] = pedir(self.servidor.puerto, *PICKEO, dispositivo, clave)

        hilos = [threading.Thread(target=enviar, args=(i,)) for i in range(8)]
        for h in hilos:
            h.start()
        for h in hilos:
            h.join(ESPERA + 5)
        self.assertTrue(all(r is not None and r[0] == 200 for r in respuestas), respuestas)
        self.assertEqual(len({r[1] for r in respuestas}), 1, "the answers differ")
        self.assertEqual(json.loads(respuestas[0][1].decode("cp1252"))["codigo"], 0)
        despues = self.guardado(dispositivo)
        self.assertEqual(despues["picks"], antes["picks"] + 1)
        self.assertEqual(despues["movements"], antes["movements"] + 1)
        self.assertEqual(despues["device operations"], antes["device operations"] + 1)

    def test_a_lost_reply_sent_again_with_its_key_is_answered_done_and_stored_once(self):
        for n, (nombre, (ruta, campos), fila) in enumerate(
                [("pick", PICKEO, "picks"), ("received line", INGRESO, "received lines")], 3):
            with self.subTest(nombre):
                dispositivo, clave = f"PDA{n}", f"perdida-{n}"
                antes = self.guardado(dispositivo)
                self.relevo.armar()
                with self.assertRaises((http.client.HTTPException, OSError)):
                    pedir(self.relevo.puerto, ruta, campos, dispositivo, clave)
                self.assertEqual(self.relevo.cortes, n - 2, "the answer was not dropped")
                estado, cuerpo = pedir(self.relevo.puerto, ruta, campos, dispositivo, clave)
                self.assertEqual(estado, 200)
                self.assertEqual(json.loads(cuerpo.decode("cp1252"))["codigo"], 0, cuerpo)
                despues = self.guardado(dispositivo)
                self.assertEqual(despues[fila], antes[fila] + 1)
                if nombre == "pick":
                    self.assertEqual(despues["movements"], antes["movements"] + 1)
                self.assertEqual(despues["device operations"], antes["device operations"] + 1)
                # The journal holds both: the kept one and the repeated one (written once its
                # answer has gone).
                self.assertEqual(self.diario(clave, 2), [(0, 0), (0, 1)])


def main():
    argumentos = sys.argv[1:]
    motor = "sqlite"
    if "--motor" in argumentos:
        motor = argumentos[argumentos.index("--motor") + 1]
    if "--fastcgi" in argumentos:
        os.environ["DEPOSITO_DEMO_FASTCGI"] = "1"
    if motor in PUERTOS and not os.environ.get(PUERTOS[motor]):
        print(f"skipped: {PUERTOS[motor]} is not set")
        sys.exit(SALTADA)
    ReintentosTest.MOTOR = MOTORES[motor]
    programa = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    sys.exit(0 if programa.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
