#!/usr/bin/python3
"""Devices saving at once through lighttpd cannot pick beyond the packing.

Reservation 40002 of the demo, article 1008: packing 20, 8 picked, 55 at
location A-01. Twenty devices' saves of 1 unit arrive at once: exactly 12 are
stored, the other 8 are refused with the over-pick error, and the location
gives up exactly the 12 stored. Bounded: 20 requests, each with a timeout.
Environment: DEPOSITO_BIN_DIR (the built programs).
"""

import json
import os
import sys
import threading
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from servidor_demo import ServidorDemo  # noqa: E402

RESERVA = 40002
ARTICULO = 1008
SAVES = 20


class PickeosALaVezTest(unittest.TestCase):
    def setUp(self):
        self.servidor = ServidorDemo()

    def tearDown(self):
        self.servidor.borrar()

    def guardar(self, respuestas, i):
        pedido = urllib.request.Request(
            self.servidor.url + "reservas/resSalvoLineaPickeo",
            data=f"codigo={RESERVA}&articuloCodigo={ARTICULO}&cantidad=1&caja=1&ubicacion=A-01&"
                 "cliente=1".encode(),
            headers={"Cookie": "dispositivo=PDA1"})
        with urllib.request.urlopen(pedido, timeout=60) as r:
            respuestas[i] = json.loads(r.read().decode("cp1252"))

    def test_saves_at_once_stop_at_the_packing(self):
        picked = "SELECT SUM(cantidad) FROM ZQM00006 WHERE codigo = ? AND articulo = ?"
        saldo = "SELECT SUM(cantidad*tipo) FROM ZQM00014 WHERE articulo = ? AND ubicacion = 'A-01'"
        self.assertEqual(self.servidor.consultar(picked, RESERVA, ARTICULO), [(8.0,)])
        self.assertEqual(self.servidor.consultar(saldo, ARTICULO), [(55.0,)])

        respuestas = [None] * SAVES
        hilos = [threading.Thread(target=self.guardar, args=(respuestas, i)) for i in range(SAVES)]
        for h in hilos:
            h.start()
        for h in hilos:
            h.join()

        codigos = sorted(r["codigo"] for r in respuestas)
        self.assertEqual(codigos, [0] * 12 + [7] * 8)
        for r in respuestas:
            if r["codigo"] == 7:
                self.assertTrue(r["detalle"].startswith("Cantidad incorrecta. Excedido por: "))
        self.assertEqual(self.servidor.consultar(picked, RESERVA, ARTICULO), [(20.0,)])
        self.assertEqual(self.servidor.consultar(saldo, ARTICULO), [(43.0,)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
