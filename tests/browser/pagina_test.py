#!/usr/bin/python3
"""The scanner try-out page in headless Chromium against the demo server.

Each test class starts its own demo (a fresh SQLite warehouse served by
lighttpd on 127.0.0.1, as the run command serves it) and its own browser with
a phone-sized window, works the page as a person with a scanner would, and
checks the page's view, the programs' own words and the database. Any error
in the browser's console fails the test. Screenshots of the main screens go
to $DEPOSITO_CAPTURAS.

Usage: pagina_test.py [unittest arguments, e.g. ReservasTest]
Environment: DEPOSITO_BIN_DIR (the built programs), DEPOSITO_CAPTURAS.
"""

import http.server
import json
import os
import struct
import sys
import threading
import unittest
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(RAIZ, "tests", "support"))
from relevo_http import RelevoHttp  # noqa: E402
from servidor_demo import ServidorDemo, puerto_libre  # noqa: E402
CAPTURAS = os.environ.get("DEPOSITO_CAPTURAS", os.path.join(RAIZ, "build", "test-output", "browser"))
ESPERA = 20  # seconds for one operation of the page; a CGI request takes tens of ms
# The accessibility checker, installed from npm by scripts/install-deps.sh test (npm ci).
AXE = os.path.join(RAIZ, "node_modules", "axe-core", "axe.min.js")
MUESTRAS = os.path.join(RAIZ, "db", "demo", "muestras-demo.json")

CLIENTE_NORTE = "Distribuidora Norte S.A."


def abrir_chromium():
    opciones = webdriver.ChromeOptions()
    # The browser itself, not Debian's start script around it.
    binario = "/usr/lib/chromium/chromium"
    opciones.binary_location = binario if os.path.exists(binario) else "/usr/bin/chromium"
    for bandera in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--disable-quic", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--disable-extensions",
                    "--window-size=412,915", "--lang=es"):
        opciones.add_argument(bandera)
    opciones.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opciones)


class PaginaTest(unittest.TestCase):
    """One demo server and one browser for the tests of a class."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(CAPTURAS, exist_ok=True)
        cls.servidor = ServidorDemo()
        try:
            cls.navegador = abrir_chromium()
        except Exception:
            cls.servidor.borrar()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.navegador.quit()
        cls.servidor.borrar()

    def url(self):
        """Where the page is opened from."""
        return self.servidor.url

    def setUp(self):
        self.servidor.reponer()
        self.navegador.delete_all_cookies()
        # What an earlier test left on the device (saves waiting, settings) goes first.
        self.navegador.get(self.url())
        self.navegador.execute_script("localStorage.clear()")
        self.navegador.get(self.url())
        self.esperar(lambda: self.cuerpo("listo") == "1", "the page did not start")
        self.consola_vacia()

    def tearDown(self):
        self.consola_vacia()

    # ---- helpers ----

    def consola_vacia(self):
        """Fails on any error the browser logged (JavaScript or network)."""
        errores = [e for e in self.navegador.get_log("browser") if e["level"] in ("SEVERE", "ERROR")]
        self.assertEqual(errores, [], "errors in the browser's console")

    def esperar(self, condicion, que):
        try:
            WebDriverWait(self.navegador, ESPERA, poll_frequency=0.05).until(lambda _: condicion())
        except TimeoutException:
            self.fail(f"{que}; message: {self.texto('mensaje')!r}")

    def cuerpo(self, dato):
        return self.navegador.execute_script(f"return document.body.dataset.{dato} || ''")

    def id(self, elemento):
        return self.navegador.find_element(By.ID, elemento)

    def texto(self, elemento):
        """The element's text as the page holds it, blanks included."""
        return self.id(elemento).get_attribute("textContent")

    def operaciones(self):
        return int(self.cuerpo("operaciones") or 0)

    def operar(self, accion, antes=None):
        """Runs what starts one operation of the page (or ends one started since `antes`
        operations had finished) and waits for its end."""
        antes = self.operaciones() if antes is None else antes
        accion()
        self.esperar(lambda: self.operaciones() > antes and self.cuerpo("ocupado") == "0",
                     "the page's operation did not finish")

    def quitar(self, boton, aceptar=True, captura=None):
        """Taps a removal's button, answers its confirmation (a screenshot of it first, named
        `captura`) and waits for the end; returns what the confirmation asked."""
        antes = self.operaciones()
        self.clic(boton)
        self.esperar(lambda: self.id("confirmacion").get_attribute("open") is not None,
                     "no confirmation was asked")
        texto = self.texto("confirmacion-texto")
        if captura:
            self.captura(captura)
        self.operar(lambda: self.id("confirmacion-si" if aceptar else "confirmacion-no").click(), antes)
        self.assertIsNone(self.id("confirmacion").get_attribute("open"))
        return texto

    def clic(self, elemento):
        """Clicks as a person does: with the element in the middle of the
        screen, clear of the message that stays at the top."""
        self.navegador.execute_script("arguments[0].scrollIntoView({block: 'center'})", elemento)
        elemento.click()

    def pulsar(self, elemento):
        self.operar(lambda: self.clic(self.id(elemento)))

    def escribir(self, elemento, texto):
        campo = self.id(elemento)
        campo.clear()
        campo.send_keys(texto)

    def escanear(self, elemento, codigo):
        """A barcode scanner types the code and Enter into the field."""
        campo = self.id(elemento)
        campo.clear()
        self.operar(lambda: campo.send_keys(codigo + Keys.ENTER))

    def elegir_dispositivo(self, nombre):
        self.escanear("dispositivo", nombre)
        self.assertEqual(self.texto("dispositivo-actual"), f"Dispositivo: {nombre}")

    def abrir_documento(self, lista, codigo):
        boton = self.navegador.find_element(By.CSS_SELECTOR, f"#{lista} button[data-codigo='{codigo}']")
        self.operar(lambda: self.clic(boton))

    def linea(self, lista, articulo):
        return self.navegador.find_element(By.CSS_SELECTOR, f"#{lista} li[data-articulo='{articulo}']")

    def valor_de_linea(self, lista, articulo, clase):
        return self.linea(lista, articulo).find_element(By.CLASS_NAME, clase).text

    def ultima_respuesta(self):
        """The newest answer of the history, opened as a support engineer would."""
        entrada = self.navegador.find_element(By.CSS_SELECTOR, "#historial > li:first-child details")
        self.clic(entrada.find_element(By.TAG_NAME, "summary"))
        return entrada

    def captura(self, nombre):
        self.navegador.save_screenshot(os.path.join(CAPTURAS, nombre + ".png"))


class DispositivoTest(PaginaTest):
    def test_an_unregistered_device_gets_the_programs_401_and_its_redirect(self):
        self.elegir_dispositivo("NOREGISTRADO")
        self.assertEqual(self.navegador.get_cookie("dispositivo")["value"], "NOREGISTRADO")
        self.pulsar("res-reservas")
        self.assertEqual(self.texto("mensaje"),
                         "Error 401: Cookie invalida. Registre el equipo nuevamente.  (redirige a registro.html)")
        self.assertIn("error", self.id("mensaje").get_attribute("class"))
        self.assertEqual(self.navegador.find_elements(By.CSS_SELECTOR, "#res-documentos button"), [])
        self.captura("dispositivo-no-registrado")

        # The same in the receiving program.
        self.id("pestana-ingresos").click()
        self.pulsar("ing-documentos-ver")
        self.assertTrue(self.texto("mensaje").startswith("Error 401: Cookie invalida."))

    def test_a_registered_device_is_kept_in_the_cookie_and_lists_its_documents(self):
        self.elegir_dispositivo("PDA2")
        self.navegador.refresh()
        self.esperar(lambda: self.cuerpo("listo") == "1", "the page did not start again")
        self.assertEqual(self.texto("dispositivo-actual"), "Dispositivo: PDA2")
        self.pulsar("res-salidas")
        self.assertEqual(self.texto("mensaje"), "Salidas del dispositivo.")
        documentos = self.navegador.find_elements(By.CSS_SELECTOR, "#res-documentos button")
        self.assertGreater(len(documentos), 0)

    def test_a_name_a_cookie_cannot_carry_is_refused_by_the_page(self):
        self.escanear("dispositivo", "PDA 1;x")
        self.assertIn("error", self.id("mensaje").get_attribute("class"))
        self.assertIsNone(self.navegador.get_cookie("dispositivo"))


class ReservasTest(PaginaTest):
    # Reservation 40002 of the demo: article 1020 (barcode 7791037000202),
    # packing 12, 9 picked by PDA2 before the test, 3 in stock at D-01.
    RESERVA = 40002
    ARTICULO = "1020"
    BARCODE = "7791037000202"
    # A box label outside ASCII that the programs' text clean-up keeps:
    # Windows-1252 both ways (€ is 0x80 there, not a Latin-1 character).
    CAJA = "CAJA-€5"
    NOMBRE = "1020 DN-004-05 - Yerba mate bulto x 12"

    def abrir_reserva(self):
        self.elegir_dispositivo("PDA1")
        self.pulsar("res-reservas")
        self.assertEqual(self.texto("mensaje"), "Reservas del dispositivo.")
        self.captura("reservas-lista")
        self.abrir_documento("res-documentos", self.RESERVA)
        self.assertEqual(self.texto("mensaje"), "Líneas de la reserva.")
        Select(self.id("res-orden")).select_by_value("ubicacion")
        self.pulsar("res-cargar")

    def test_a_pick_by_barcode_changes_the_total_and_undoing_it_takes_it_back(self):
        self.abrir_reserva()
        self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "packing"), "12")
        self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "total"), "9")
        self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "ubicaciones"), "D-01(3.00)")
        self.assertEqual(self.id("res-cliente-nombre").get_attribute("value"), CLIENTE_NORTE)
        self.captura("reservas-lineas")

        self.escribir("res-caja", self.CAJA)
        self.escribir("res-cantidad", "2")
        self.escribir("res-ubicacion", "d-01")
        self.escanear("res-articulo", self.BARCODE)
        # The message names what was stored, the article by the total that changed.
        self.assertEqual(self.texto("mensaje"), f"Pickeo guardado: 2 de artículo {self.NOMBRE} · caja {self.CAJA} "
                                                "· ubicación D-01.")
        self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "total"), "11")
        self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "ubicaciones"), "D-01(1.00)")
        # While picking from locations the save computes no box total: none is shown.
        self.assertEqual(self.texto("res-resultado"), "Documento en pickeo de ubicaciones (3)")
        # Ready for the next scan.
        self.assertEqual(self.navegador.switch_to.active_element.get_attribute("id"), "res-articulo")
        self.captura("reservas-pickeo-guardado")
        self.assertEqual(
            self.servidor.consultar("SELECT articulo, cantidad, ubicacion, dispositivo FROM ZQM00006 "
                                    "WHERE codigo = ? AND caja = ?", self.RESERVA, self.CAJA),
            [(int(self.ARTICULO), 2.0, "D-01", "PDA1")])

        # The raw answer, with its log member, on demand.
        respuesta = self.ultima_respuesta()
        self.assertIn("/reservas/resSalvoLineaPickeo", respuesta.text)
        self.assertIn('"log": [', respuesta.find_element(By.TAG_NAME, "pre").text)
        self.assertIn("Guardo datos en base de datos.", respuesta.find_element(By.CLASS_NAME, "log").text)
        self.captura("reservas-respuesta")

        # The box, its label read back in Windows-1252, and its total.
        self.pulsar("res-ver-cajas")
        caja = self.navegador.find_element(By.CSS_SELECTOR, f"#res-cajas button[data-caja='{self.CAJA}']")
        self.assertEqual(caja.text, self.CAJA)
        self.operar(lambda: self.clic(caja))
        self.assertEqual(self.texto("res-total-caja"), f"Total en caja {self.CAJA}: 2")

        # The undo asks first, naming the device, the article and every box it reaches in this
        # state, whatever the box field says; cancelled, nothing changes.
        boton = self.linea("res-lineas", self.ARTICULO).find_element(By.CLASS_NAME, "deshacer")
        pregunta = self.quitar(boton, aceptar=False, captura="reservas-confirmar-deshacer")
        self.assertEqual(pregunta, f"¿Deshacer los pickeos de PDA1 del artículo {self.NOMBRE} de TODAS las "
                                   "cajas (en este estado se deshacen los de todas las cajas) y su cantidad "
                                   "vuelve al stock?")
        self.assertEqual(self.texto("mensaje"), "No se borró nada.")
        self.assertEqual(self.servidor.consultar(
            "SELECT count(*) FROM ZQM00006 WHERE codigo = ? AND articulo = ? AND dispositivo = 'PDA1'",
            self.RESERVA, int(self.ARTICULO)), [(1,)])
        self.quitar(self.linea("res-lineas", self.ARTICULO).find_element(By.CLASS_NAME, "deshacer"))
        self.assertEqual(self.texto("mensaje"), f"Pickeos de PDA1 del artículo {self.NOMBRE} deshechos.")
        self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "total"), "9")
        self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "ubicaciones"), "D-01(3.00)")
        self.assertEqual(self.servidor.consultar(
            "SELECT count(*) FROM ZQM00006 WHERE codigo = ? AND articulo = ? AND dispositivo = 'PDA1'",
            self.RESERVA, int(self.ARTICULO)), [(0,)])

    def test_an_over_pick_shows_the_programs_message_and_changes_nothing(self):
        self.abrir_reserva()
        picks = "SELECT count(*) FROM ZQM00006"
        movimientos = "SELECT count(*) FROM ZQM00014"
        picks_antes = self.servidor.consultar(picks)
        movimientos_antes = self.servidor.consultar(movimientos)
        self.clic(self.linea("res-lineas", self.ARTICULO).find_element(By.CLASS_NAME, "nombre"))
        self.assertEqual(Select(self.id("res-por")).first_selected_option.get_attribute("value"), "codigo")
        self.assertEqual(self.id("res-articulo").get_attribute("value"), self.ARTICULO)
        self.escribir("res-cantidad", "5")
        self.escribir("res-ubicacion", "D-01")
        self.operar(lambda: self.id("res-articulo").send_keys(Keys.ENTER))
        # 9 picked and 5 more of a packing of 12.
        self.assertEqual(self.texto("mensaje"), "Error 7: Cantidad incorrecta. Excedido por: 2.00")
        self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "total"), "9")
        self.captura("reservas-excedido")
        self.assertEqual(self.servidor.consultar(picks), picks_antes)
        self.assertEqual(self.servidor.consultar(movimientos), movimientos_antes)

    def test_a_reservations_first_pick_is_named_in_the_box_the_program_files_it_under(self):
        """Before its first pick a reservation has no state: the program files that pick under
        box "0" whatever the field says, and the message says so; the next goes to the box."""
        self.elegir_dispositivo("PDA1")
        self.pulsar("res-reservas")
        self.abrir_documento("res-documentos", 40001)
        self.assertTrue(self.texto("res-estado").startswith("Documento en pickeo de ubicaciones (3) · "))
        self.escribir("res-caja", "CAJA-X")
        self.escribir("res-ubicacion", "")
        for caja in ("0", "CAJA-X"):
            self.escanear("res-articulo", "7791037000035")
            # Without a location, the only one holding the article.
            self.assertEqual(self.texto("mensaje"), f"Pickeo guardado: 1 de artículo 1003 DN-001-03 - Arroz largo "
                                                    f"fino 1 kg · caja {caja} · ubicación (la única con stock).")
        self.assertEqual(self.servidor.consultar(
            "SELECT caja, ubicacion FROM ZQM00006 WHERE codigo = 40001 ORDER BY orden"),
            [("0", "B-02"), ("CAJA-X", "B-02")])

    def test_lines_follow_the_order_the_device_asks(self):
        self.abrir_reserva()

        def codigos():
            return [e.get_attribute("data-articulo")
                    for e in self.navegador.find_elements(By.CSS_SELECTOR, "#res-lineas > li")]

        Select(self.id("res-orden")).select_by_value("codigo")
        self.pulsar("res-cargar")
        ascendente = codigos()
        self.assertEqual(ascendente, sorted(ascendente, key=int))
        self.clic(self.id("res-desc"))
        self.pulsar("res-cargar")
        self.assertEqual(codigos(), sorted(ascendente, key=int, reverse=True))


class IngresosTest(PaginaTest):
    # Receiving document 7102 of the demo: article 1009 (barcode
    # 7791037000097) has packing 36 and nothing received yet.
    DOCUMENTO = 7102
    ARTICULO = "1009"
    BARCODE = "7791037000097"
    NOMBRE = "1009 DN-002-04 - Fideos tallarin pack x 6"

    def abrir_documento_ingreso(self):
        self.elegir_dispositivo("PDA1")
        self.id("pestana-ingresos").click()
        self.pulsar("ing-documentos-ver")
        self.assertEqual(self.texto("mensaje"), "Documentos de recepción del dispositivo.")
        self.captura("ingresos-lista")
        self.abrir_documento("ing-documentos", self.DOCUMENTO)
        self.assertEqual(self.texto("mensaje"), "Líneas del documento.")

    def test_a_received_line_by_barcode_counts_and_deleting_it_takes_it_back(self):
        self.abrir_documento_ingreso()
        # The packing-only line of an article not received yet (site setting).
        self.assertEqual(self.valor_de_linea("ing-lineas", self.ARTICULO, "packing"), "36.00")
        self.assertEqual(self.valor_de_linea("ing-lineas", self.ARTICULO, "total"), "0.00")
        self.captura("ingresos-lineas")

        self.escribir("ing-caja", "C-09")
        self.escribir("ing-cantidad", "3")
        self.escribir("ing-unidades", "3")
        self.escanear("ing-articulo", self.BARCODE)
        self.assertEqual(self.texto("mensaje"), f"Línea guardada: 3 (3 unidades) de artículo {self.NOMBRE} "
                                                "· caja C-09.")
        resultado = self.id("ing-resultado")
        # The article's name on a line of its own, its code under it.
        nombre = resultado.find_element(By.CLASS_NAME, "nombre")
        codigo = resultado.find_element(By.CLASS_NAME, "codigo")
        self.assertEqual((nombre.text, codigo.text), ("DN-002-04 - Fideos tallarin pack x 6", "Artículo 1009"))
        self.assertLessEqual(nombre.rect["y"] + nombre.rect["height"], codigo.rect["y"])
        self.assertEqual(resultado.find_element(By.CLASS_NAME, "total").text, "3.00")
        self.assertEqual(resultado.find_element(By.CLASS_NAME, "total-en-caja").text, "3.00")
        self.assertEqual(self.valor_de_linea("ing-lineas", self.ARTICULO, "total"), "3.00")
        self.captura("ingresos-linea-guardada")
        self.assertEqual(
            self.servidor.consultar("SELECT cantidad, unidades, dispositivo FROM ZQM00003 "
                                    "WHERE codigo = ? AND articulo = ? AND caja = 'C-09'",
                                    self.DOCUMENTO, int(self.ARTICULO)),
            [(3.0, 3.0, "PDA1")])

        # Counters: the box, and what this device received of the article in it.
        self.pulsar("ing-ver-total-caja")
        self.assertEqual(self.texto("ing-total-caja"), "Total en caja C-09: 3")
        self.assertEqual(self.id("ing-contador-articulo").get_attribute("value"), self.ARTICULO)
        self.pulsar("ing-contar")
        self.assertEqual(self.texto("ing-contador"), f"Artículo {self.ARTICULO} en caja C-09: 3")
        self.pulsar("ing-ver-cajas")
        self.assertIn("C-09", [e.text for e in self.navegador.find_elements(By.CSS_SELECTOR, "#ing-cajas button")])

        boton = self.linea("ing-lineas", self.ARTICULO).find_element(By.CLASS_NAME, "borrar")
        self.assertEqual(self.quitar(boton),
                         f"¿Borrar las líneas de PDA1 del artículo {self.NOMBRE} de la caja C-09?")
        self.assertEqual(self.texto("mensaje"), f"Líneas de PDA1 del artículo {self.NOMBRE} borradas.")
        self.assertEqual(self.texto("ing-resultado"), "Total en caja C-09: 0.00")
        self.assertEqual(self.valor_de_linea("ing-lineas", self.ARTICULO, "total"), "0.00")
        self.assertEqual(self.servidor.consultar(
            "SELECT count(*) FROM ZQM00003 WHERE codigo = ? AND articulo = ?",
            self.DOCUMENTO, int(self.ARTICULO)), [(0,)])

    def test_a_refused_line_shows_the_programs_message(self):
        self.abrir_documento_ingreso()
        # Article 1001 was received as category 1 (Seco): another category is refused.
        self.escribir("ing-caja", "C-01")
        self.escribir("ing-categoria", "CAT-FRAGIL")
        Select(self.id("ing-por")).select_by_value("codigo")
        self.escanear("ing-articulo", "1001")
        self.assertEqual(self.texto("mensaje"), "Error 21: Categoria pickeada distinta a la anterior.")
        self.assertEqual(self.texto("ing-resultado"), "")

class PantallasTest(PaginaTest):
    """What the screens say and allow, at the size of a small phone: states in words, a box
    total only where the answer computes one, no request without a device, a failure page's
    reason in the message line, the sticky bar clear of what is scrolled to."""

    def setUp(self):
        super().setUp()
        self.navegador.set_window_size(360, 640)

    def tearDown(self):
        super().tearDown()
        self.navegador.set_window_size(412, 915)

    def accesos(self):
        """The requests lighttpd served to the programs so far."""
        with open(os.path.join(self.servidor.carpeta, "demo", "lighttpd-access.log"), encoding="utf-8") as log:
            return [linea for linea in log if " /reservas/" in linea or " /ingresos/" in linea]

    def textos(self, selector):
        return [e.get_attribute("textContent") for e in self.navegador.find_elements(By.CSS_SELECTOR, selector)]

    def test_states_are_named_in_words_and_a_box_total_shows_only_in_the_packing_state(self):
        self.elegir_dispositivo("PDA2")
        self.pulsar("res-reservas")
        estados = {e.get_attribute("data-codigo"): e.find_elements(By.TAG_NAME, "span")[-1].text
                   for e in self.navegador.find_elements(By.CSS_SELECTOR, "#res-documentos button")}
        self.assertEqual({c: estados[c] for c in ("40002", "40003", "40005")}, {
            "40002": "Estado: en pickeo de ubicaciones (3)",
            "40003": "Estado: en armado de cajas (4)",
            "40005": "Estado: sin empezar (0)"})
        self.captura("reservas-lista-360")

        # Reservation 40003 is packed into boxes: its lines load counts the box asked.
        self.abrir_documento("res-documentos", 40003)
        self.assertRegex(self.texto("res-estado"),
                         r"^Documento en armado de cajas \(4\) · este dispositivo (aún no trabajó|ya trabaja) "
                         r"en él · total en caja \(todas\): \d")
        # An undo without a box reaches only the picks saved without one: the question says so.
        linea = self.navegador.find_element(By.CSS_SELECTOR, "#res-lineas > li")
        pregunta = self.quitar(linea.find_element(By.CLASS_NAME, "deshacer"), aceptar=False)
        self.assertTrue(pregunta.endswith(" guardados sin caja (el campo Caja está vacío)?"), pregunta)

        # Reservation 40002 picks from locations: no box total, whatever the box field says.
        self.clic(self.id("res-otro"))
        self.abrir_documento("res-documentos", 40002)
        self.assertNotIn("caja", self.texto("res-estado"))
        self.assertTrue(self.texto("res-estado").startswith("Documento en pickeo de ubicaciones (3) · "))

        self.id("pestana-ingresos").click()
        self.pulsar("ing-documentos-ver")
        estados = {e.get_attribute("data-codigo"): e.find_elements(By.TAG_NAME, "span")[-1].text
                   for e in self.navegador.find_elements(By.CSS_SELECTOR, "#ing-documentos button")}
        self.assertEqual({c: estados[c] for c in ("7102", "7103", "7104")}, {
            "7102": "Estado: en recepción (3)",
            "7103": "Estado: sin empezar (0)",
            "7104": "Estado: en control por cajas (4)"})

    def test_nothing_is_sent_without_a_device(self):
        antes = len(self.accesos())
        for pestana, boton in (("pestana-reservas", "res-reservas"), ("pestana-reservas", "res-salidas"),
                               ("pestana-ingresos", "ing-documentos-ver")):
            self.id(pestana).click()
            self.pulsar(boton)
            self.assertEqual(self.texto("mensaje"), "Elija primero el dispositivo (arriba) y pulse Usar.")
            self.assertEqual(self.navegador.switch_to.active_element.get_attribute("id"), "dispositivo")
        self.assertEqual(self.accesos()[antes:], [])
        self.assertEqual(self.navegador.find_elements(By.CSS_SELECTOR, "#historial > li"), [])
        self.captura("sin-dispositivo-360")
        # The log shows what is sent: with a device chosen, the same tap reaches the program.
        self.elegir_dispositivo("PDA1")
        self.pulsar("ing-documentos-ver")
        self.esperar(lambda: len(self.accesos()) > antes, "the request is not in the server's log")

    def test_a_failure_page_gives_its_reason_in_the_message_line(self):
        self.elegir_dispositivo("PDA1")
        self.pulsar("res-reservas")
        # The lines load reads the header states: without their table the program fails whole.
        self.servidor.ejecutar("DROP TABLE ZQM00005")
        self.abrir_documento("res-documentos", ReservasTest.RESERVA)
        self.assertEqual(self.texto("mensaje"), "HTTP 500: Error interno del servidor [SQLite]no such table: "
                                                "ZQM00005 (1) (ver Respuestas).")
        self.captura("pagina-de-falla-360")
        # The browser logged the 500 itself.
        errores = [e["message"] for e in self.navegador.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(len(errores), 1, errores)
        self.assertIn("500", errores[0])

    def test_the_sticky_bar_covers_nothing_scrolled_to(self):
        self.elegir_dispositivo("PDA1")
        self.pulsar("res-reservas")
        self.abrir_documento("res-documentos", ReservasTest.RESERVA)
        # A save's message is in sight at once, wherever the form was scrolled to.
        self.escribir("res-ubicacion", "D-01")
        self.escanear("res-articulo", ReservasTest.BARCODE)
        self.assertTrue(self.texto("mensaje").startswith(f"Pickeo guardado: 1 de artículo {ReservasTest.NOMBRE}"))
        self.assertTrue(self.navegador.execute_script(
            "const r = document.getElementById('mensaje').getBoundingClientRect();"
            "return r.top >= 0 && r.bottom <= innerHeight && r.height > 0"))
        self.captura("reservas-pickeo-guardado-360")
        # A message of several lines, as a refused save or a failure page gives.
        self.navegador.execute_script(
            "const m = document.getElementById('mensaje'); m.className = 'error';"
            "m.textContent = 'Una razón larga de varias líneas. '.repeat(6);")
        self.esperar(lambda: self.navegador.execute_script(
            "return parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--alto-barra'))"
            " === document.getElementById('barra').offsetHeight"), "the bar's height was not measured")
        self.assertGreater(self.id("barra").size["height"], 100)
        for boton in ("res-guardar", "res-cargar", "res-ver-cajas", "res-otro"):
            tapado = self.navegador.execute_script("""
                const b = document.getElementById(arguments[0]);
                window.scrollTo(0, document.body.scrollHeight);
                b.scrollIntoView({block: "start"});
                const r = b.getBoundingClientRect();
                const arriba = document.elementFromPoint(r.left + r.width / 2, r.top + 2);
                return arriba === b || b.contains(arriba) ? "" : (arriba?.id || arriba?.tagName);""", boton)
            self.assertEqual(tapado, "", f"{boton} is covered by {tapado}")
        self.captura("barra-fija-360")


class AvisosTest(PaginaTest):
    """A tone and a vibration for a save stored and for one refused, off by a setting that the
    device keeps."""

    RESERVA, ARTICULO, BARCODE, CAJA = (ReservasTest.RESERVA, ReservasTest.ARTICULO,
                                        ReservasTest.BARCODE, ReservasTest.CAJA)
    abrir_reserva = ReservasTest.abrir_reserva

    def espiar(self):
        """Counts the tones the page starts and records the vibrations it asks for."""
        self.navegador.execute_script("""
            window.vibraciones = [];
            Object.defineProperty(navigator, "vibrate", {configurable: true,
                value: (patron) => { vibraciones.push(patron); return true; }});
            window.tonos = 0;
            const crear = AudioContext.prototype.createOscillator;
            AudioContext.prototype.createOscillator = function () { tonos++; return crear.call(this); };""")

    def espiado(self):
        return self.navegador.execute_script("return [window.tonos, window.vibraciones]")

    def pickear(self, cantidad):
        self.escribir("res-caja", ReservasTest.CAJA)
        self.escribir("res-cantidad", cantidad)
        self.escribir("res-ubicacion", "D-01")
        self.escanear("res-articulo", ReservasTest.BARCODE)

    def test_saved_and_refused_sound_and_vibrate_unless_turned_off(self):
        self.abrir_reserva()
        self.espiar()
        # Opening and listing are not saves: no notice.
        self.assertEqual(self.cuerpo("avisos"), "")
        self.pickear("1")
        self.assertEqual(self.cuerpo("aviso"), "guardado")
        self.assertEqual(self.espiado(), [2, [[60]]])
        self.pickear("9")  # 10 of 12 picked: 7 over
        self.assertEqual(self.cuerpo("aviso"), "rechazado")
        self.assertEqual(self.espiado(), [3, [[60], [200, 80, 200]]])
        self.assertEqual(self.cuerpo("avisos"), "2")

        self.clic(self.id("avisos"))
        self.navegador.refresh()
        self.esperar(lambda: self.cuerpo("listo") == "1", "the page did not start again")
        self.assertFalse(self.id("avisos").is_selected())
        self.abrir_reserva()
        self.espiar()
        self.pickear("9")
        self.assertTrue(self.texto("mensaje").startswith("Error 7: "))
        self.pickear("1")
        self.assertTrue(self.texto("mensaje").startswith("Pickeo guardado: "))
        self.assertEqual(self.espiado(), [0, []])
        self.assertEqual(self.cuerpo("avisos"), "")
        self.captura("avisos-apagados")
        # On again for the next test of the browser.
        self.clic(self.id("avisos"))
        self.assertEqual(self.navegador.execute_script("return localStorage.getItem('deposito.avisos')"), None)


class PaginaConRelevoTest(PaginaTest):
    """The page opened through a relay (tests/support/relevo_http.py) that can lose answers, cut
    the link and hold requests, reset before each test; the pages work on the demo's
    reservation of ReservasTest."""

    RESERVA, ARTICULO, BARCODE, CAJA = (ReservasTest.RESERVA, ReservasTest.ARTICULO,
                                        ReservasTest.BARCODE, ReservasTest.CAJA)
    abrir_reserva = ReservasTest.abrir_reserva
    PICK = b"POST /reservas/resSalvoLineaPickeo "

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.relevo = RelevoHttp(cls.servidor.puerto)

    @classmethod
    def tearDownClass(cls):
        cls.relevo.cerrar()
        super().tearDownClass()

    def url(self):
        return self.relevo.url

    def setUp(self):
        self.relevo.limpiar()
        super().setUp()


class ReenvioTest(PaginaConRelevoTest):
    """The page reached through a relay that loses answers: a pick whose answer is lost after
    the program stored it is sent again with the same key, answered done, and stored once."""

    def tearDown(self):
        # The lost answer is in the console as the network's error, and only it.
        errores = [e["message"] for e in self.navegador.get_log("browser")
                   if e["level"] in ("SEVERE", "ERROR")]
        self.assertEqual(len(errores), len(self.relevo.perdidas), errores)
        for error in errores:
            self.assertIn("resSalvoLineaPickeo", error)

    def filas(self):
        """Picks, stock movements and device operations. PDA1's operation on the reservation
        in its state was recorded before the test: a pick adds none."""
        return [self.servidor.consultar(f"SELECT count(*) FROM {t}")[0][0]
                for t in ("ZQM00006", "ZQM00014", "ZQM00040")]

    def test_a_pick_whose_answer_is_lost_is_sent_again_and_stored_once(self):
        self.abrir_reserva()
        antes = self.filas()
        self.relevo.perder_respuestas(self.PICK)
        self.escribir("res-caja", self.CAJA)
        self.escribir("res-cantidad", "2")
        self.escribir("res-ubicacion", "d-01")
        self.escanear("res-articulo", self.BARCODE)
        self.assertEqual(self.texto("mensaje"),
                         f"Pickeo guardado: 2 de artículo {ReservasTest.NOMBRE} · caja {self.CAJA} · "
                         "ubicación D-01. (respuesta al reenvío, ver Respuestas)")
        self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "total"), "11")
        self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "ubicaciones"),
                         "D-01(1.00)")
        # Two sends of the pick reached the program; one pick, one movement, one operation.
        self.assertEqual(len(self.relevo.perdidas), 1)
        self.assertEqual([p for p in self.relevo.pedidos if p.startswith(self.PICK)],
                         [self.relevo.perdidas[0]] * 2)
        self.assertEqual([d - a for a, d in zip(antes, self.filas())], [1, 1, 0])
        self.assertEqual(
            self.servidor.consultar("SELECT articulo, cantidad, ubicacion FROM ZQM00006 "
                                    "WHERE codigo = ? AND caja = ?", self.RESERVA, self.CAJA),
            [(int(self.ARTICULO), 2.0, "D-01")])
        # The history says so, with the key both sends carried.
        respuesta = self.ultima_respuesta()
        self.assertIn("reenviada 1×", respuesta.text)
        reenvios = [p.text for p in respuesta.find_elements(By.CLASS_NAME, "reenvio")]
        self.assertEqual(len(reenvios), 2, reenvios)
        self.assertTrue(reenvios[0].startswith("Envío 1 sin respuesta ("), reenvios)
        self.assertRegex(respuesta.text, r"Idempotency-Key: [0-9a-f]{32}")
        self.captura("reservas-reenvio")

    def test_a_pick_whose_every_answer_is_lost_waits_on_the_device_and_is_stored_once(self):
        """The pick's send and the page's two repeats all reach the program and lose their
        answers: the pick waits on the device and goes again, with its key, until answered."""
        self.abrir_reserva()
        antes = self.filas()
        self.relevo.perder_respuestas(self.PICK, 3)
        self.escribir("res-caja", self.CAJA)
        self.escribir("res-cantidad", "2")
        self.escribir("res-ubicacion", "d-01")
        self.escanear("res-articulo", self.BARCODE)
        self.assertTrue(self.texto("mensaje").startswith("Sin respuesta del servidor ("))
        self.esperar(lambda: self.cuerpo("enEspera") == "0" and self.cuerpo("ocupado") == "0",
                     "the waiting pick was not answered")
        self.assertEqual(self.texto("mensaje"), f"Enviado el pickeo de 2 de código de barras {self.BARCODE} · "
                                                f"caja {self.CAJA} · ubicación D-01 (documento {self.RESERVA}): "
                                                "guardado.")
        envios = [p for p in self.relevo.pedidos if p.startswith(self.PICK)]
        self.assertEqual(envios, [self.relevo.perdidas[0]] * 4)
        self.assertEqual(len({clave for primera, clave, _ in self.relevo.recibidos
                              if primera.startswith(self.PICK)}), 1)
        self.assertEqual([d - a for a, d in zip(antes, self.filas())], [1, 1, 0])
        self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "total"), "11")

    def test_a_repeat_refused_by_a_database_failure_is_sent_again(self):
        """On a cluster a repeat can meet its own first send still running on another node and
        lose to it (error 400, nothing stored by the repeat) while the first send stores the
        pick: the page does not take that 400 as the pick's answer but sends it again with the
        key, and gets what the first send stored."""
        cuerpo = (b'{"codigo": 400, "detalle": "Error al ejecutar la consulta SQL. ", '
                  b'"detener": "N", "redireccionar": ""}')
        fallo = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                 + str(len(cuerpo)).encode() + b"\r\nConnection: close\r\n\r\n" + cuerpo)
        self.abrir_reserva()
        antes = self.filas()
        self.relevo.perder_respuestas(self.PICK)
        self.relevo.responder_en_lugar(self.PICK, fallo, saltar=1)
        self.escribir("res-caja", self.CAJA)
        self.escribir("res-cantidad", "2")
        self.escribir("res-ubicacion", "d-01")
        self.escanear("res-articulo", self.BARCODE)
        self.assertTrue(self.texto("mensaje").startswith("Pickeo guardado: 2 de artículo "),
                        self.texto("mensaje"))
        self.assertEqual([d - a for a, d in zip(antes, self.filas())], [1, 1, 0])
        # Sent three times with one key: lost, refused in place, answered by the program.
        recibidos = [(p, c, pasado) for p, c, pasado in self.relevo.recibidos
                     if p.startswith(self.PICK)]
        self.assertEqual(len(recibidos), 3)
        self.assertEqual(len({c for _, c, _ in recibidos}), 1)
        reenvios = [p.text for p in self.ultima_respuesta().find_elements(By.CLASS_NAME, "reenvio")]
        self.assertTrue(reenvios[1].startswith("Envío 2 sin respuesta (HTTP 200, error 400)"),
                        reenvios)

    def test_each_pick_has_a_key_of_its_own(self):
        """Two picks of the same article, box and quantity are two picks, not a repeat."""
        self.abrir_reserva()
        antes = self.filas()
        self.escribir("res-caja", self.CAJA)
        for total in ("10", "11"):
            self.escribir("res-cantidad", "1")
            self.escribir("res-ubicacion", "d-01")
            self.escanear("res-articulo", self.BARCODE)
            self.assertTrue(self.texto("mensaje").startswith("Pickeo guardado: 1 de artículo 1020 "))
            self.assertEqual(self.valor_de_linea("res-lineas", self.ARTICULO, "total"), total)
        self.assertEqual([d - a for a, d in zip(antes, self.filas())], [2, 2, 0])


class ColaTest(PaginaConRelevoTest):
    """Through a link that is down (the relay resets every pick before it reaches the program):
    the saves wait on the device, in order, with their count in sight, through a reload of the
    page, and go when the link is back, each stored once and in the order scanned."""

    CAJAS = ("CAJA-A", "CAJA-B", "CAJA-C")

    def tearDown(self):
        self.relevo.soltar()
        # The picks the link lost are in the console as the network's errors, and only they.
        errores = [e["message"] for e in self.navegador.get_log("browser")
                   if e["level"] in ("SEVERE", "ERROR")]
        for error in errores:
            self.assertIn("resSalvoLineaPickeo", error)

    def picks(self, pasados=None):
        """The picks' keys the relay received, or only those it passed on (or not)."""
        return [clave for primera, clave, paso in list(self.relevo.recibidos)
                if primera.startswith(self.PICK) and (pasados is None or paso == pasados)]

    def pickear(self, caja):
        self.escribir("res-caja", caja)
        self.escribir("res-cantidad", "1")
        self.escribir("res-ubicacion", "d-01")
        self.escanear("res-articulo", self.BARCODE)

    def test_saves_wait_on_the_device_in_order_and_are_stored_once_when_the_link_is_back(self):
        self.abrir_reserva()
        self.relevo.caer(self.PICK)
        # The first gets no answer (nor do the page's two repeats): it waits on the device.
        self.pickear(self.CAJAS[0])
        mensaje = self.texto("mensaje")
        self.assertTrue(mensaje.startswith("Sin respuesta del servidor ("), mensaje)
        self.assertTrue(mensaje.endswith(f"): pickeo de 1 de código de barras {self.BARCODE} · caja CAJA-A · "
                                         "ubicación D-01 queda en espera en el dispositivo y se reenvía con la "
                                         "misma clave."), mensaje)
        self.assertEqual(self.id("mensaje").get_attribute("class"), "espera")
        self.assertEqual(self.cuerpo("aviso"), "espera")
        # The next ones join the line behind it, not sent before it goes.
        for caja in self.CAJAS[1:]:
            self.pickear(caja)
            self.assertEqual(self.texto("mensaje"), f"En espera: pickeo de 1 de código de barras {self.BARCODE} "
                                                    f"· caja {caja} · ubicación D-01. Sale cuando se envíen los "
                                                    "anteriores.")
        self.assertEqual(self.texto("cola-texto"), "3 guardados en espera de respuesta.")
        self.assertTrue(self.id("cola").is_displayed())
        self.captura("cola-en-espera")

        # Kept on the device, in order, each with a key of its own; none reached the program.
        cola = json.loads(self.navegador.execute_script("return localStorage.getItem('deposito.cola')"))
        claves = [e["pedido"]["clave"] for e in cola]
        self.assertEqual([urllib.parse.parse_qs(e["pedido"]["cuerpo"], encoding="cp1252")["caja"]
                          for e in cola], [[c] for c in self.CAJAS])
        self.assertEqual(len(set(claves)), 3)
        for clave in claves:
            self.assertRegex(clave, r"^[0-9a-f]{32}$")
        self.assertEqual(self.picks(pasados=True), [])
        self.assertLessEqual(set(self.picks()), set(claves))

        # While saves wait, the device stays and nothing is removed: the waiting picks would be
        # left out of the removal, or sent under another device.
        self.quitar_rechazado()
        self.escanear("dispositivo", "PDA2")
        self.assertEqual(self.texto("mensaje"),
                         "Hay guardados en espera de PDA1: el dispositivo se cambia cuando se envíen.")
        self.assertEqual(self.navegador.get_cookie("dispositivo")["value"], "PDA1")

        # A reload of the page keeps them.
        self.navegador.refresh()
        self.esperar(lambda: self.cuerpo("listo") == "1", "the page did not start again")
        self.assertEqual(self.texto("cola-texto"), "3 guardados en espera de respuesta.")
        self.abrir_reserva()

        # The link back: each goes once, in order, with the key it was kept with.
        self.relevo.levantar()
        self.clic(self.id("cola-reenviar"))
        self.esperar(lambda: self.cuerpo("enEspera") == "0" and self.cuerpo("ocupado") == "0",
                     "the waiting saves were not sent")
        self.assertEqual(self.picks(pasados=True), claves)
        self.assertFalse(self.id("cola").is_displayed())
        self.assertEqual(self.cuerpo("aviso"), "guardado")
        self.assertEqual(self.texto("mensaje"), f"Enviado el pickeo de 1 de código de barras {self.BARCODE} · "
                                                "caja CAJA-C · ubicación D-01 (documento 40002): guardado.")
        self.assertEqual(self.servidor.consultar(
            "SELECT caja, cantidad, dispositivo FROM ZQM00006 WHERE codigo = ? AND articulo = ? "
            "AND caja LIKE 'CAJA-_' ORDER BY orden", self.RESERVA, int(self.ARTICULO)),
            [(c, 1.0, "PDA1") for c in self.CAJAS])
        # 12 of 12 picked: the line left the list of what remains.
        self.assertEqual(self.navegador.find_elements(
            By.CSS_SELECTOR, f"#res-lineas li[data-articulo='{self.ARTICULO}']"), [])
        self.captura("cola-enviada")

    def test_with_the_link_down_the_page_opens_from_the_device_and_keeps_its_line(self):
        self.abrir_reserva()
        self.esperar(lambda: self.navegador.execute_script("return navigator.serviceWorker.controller !== null"),
                     "the page's service worker did not take the page")
        # Nothing passes: not the programs, not the page's own files.
        self.relevo.caer(b"")
        self.pickear(self.CAJAS[0])
        self.assertEqual(self.texto("cola-texto"), "1 guardado en espera de respuesta.")
        pasados = len(self.relevo.pedidos)
        self.navegador.refresh()
        self.esperar(lambda: self.cuerpo("listo") == "1", "the page did not open from the device's copy")
        self.assertEqual(len(self.relevo.pedidos), pasados)
        self.assertEqual(self.texto("cola-texto"), "1 guardado en espera de respuesta.")
        self.assertEqual(self.texto("dispositivo-actual"), "Dispositivo: PDA1")
        self.captura("cola-sin-conexion")

        self.relevo.levantar()
        self.clic(self.id("cola-reenviar"))
        self.esperar(lambda: self.cuerpo("enEspera") == "0" and self.cuerpo("ocupado") == "0",
                     "the waiting save was not sent")
        self.assertEqual(self.texto("mensaje"), f"Enviado el pickeo de 1 de código de barras {self.BARCODE} · "
                                                "caja CAJA-A · ubicación D-01 (documento 40002): guardado.")
        self.assertEqual(len(self.picks(pasados=True)), 1)
        self.assertEqual(self.servidor.consultar(
            "SELECT count(*) FROM ZQM00006 WHERE codigo = ? AND caja = 'CAJA-A'", self.RESERVA), [(1,)])

    def test_a_save_on_its_way_when_the_page_closes_goes_when_it_opens_again(self):
        """Each save is on the device before it is sent: the page closed while a pick was on
        its way (it never reached the program) sends it when it opens, with the same key."""
        self.abrir_reserva()
        self.relevo.retener(self.PICK)
        self.escribir("res-caja", self.CAJAS[0])
        self.escribir("res-ubicacion", "d-01")
        self.id("res-articulo").send_keys(self.BARCODE + Keys.ENTER)
        self.esperar(lambda: self.relevo.retenidos == 1, "the pick did not leave the page")
        cola = json.loads(self.navegador.execute_script("return localStorage.getItem('deposito.cola')"))
        self.assertEqual([e["pedido"]["clave"] for e in cola], self.picks())
        self.navegador.refresh()
        self.esperar(lambda: self.cuerpo("listo") == "1" and self.cuerpo("enEspera") == "0"
                     and self.cuerpo("ocupado") == "0", "the kept pick was not sent")
        self.relevo.soltar()
        self.assertEqual(self.texto("mensaje"), f"Enviado el pickeo de 1 de código de barras {self.BARCODE} · "
                                                "caja CAJA-A · ubicación D-01 (documento 40002): guardado.")
        claves = self.picks()
        self.assertEqual((len(claves), len(set(claves)), self.picks(pasados=True)), (2, 1, claves[1:]))
        self.assertEqual(self.servidor.consultar(
            "SELECT count(*) FROM ZQM00006 WHERE codigo = ? AND caja = 'CAJA-A'", self.RESERVA), [(1,)])

    def quitar_rechazado(self):
        boton = self.linea("res-lineas", self.ARTICULO).find_element(By.CLASS_NAME, "deshacer")
        self.operar(lambda: self.clic(boton))
        self.assertIsNone(self.id("confirmacion").get_attribute("open"))
        self.assertEqual(self.texto("mensaje"), "Hay guardados en espera: se puede borrar cuando se hayan enviado.")


class DemoTest(PaginaTest):
    """The demo's samples, one tap away: they are the demo's own documents, articles and
    barcodes, a tap opens a document with its device and puts a barcode into the form, and a
    site's copy of the page shows none of it."""

    TIPOS = {"ingresos": 1, "reservas": 2, "salidas": 3}

    def test_the_samples_are_the_demos_and_a_tap_opens_and_fills(self):
        self.esperar(lambda: self.cuerpo("demo") == "1", "the demo's samples did not show")
        with open(MUESTRAS, encoding="utf-8") as archivo:
            muestras = json.load(archivo)["dispositivos"]
        self.assertEqual([d["nombre"] for d in muestras], ["PDA1", "PDA2"])
        barcodes = 0
        for d in muestras:
            for doc in d["documentos"]:
                self.assertEqual(self.servidor.consultar(
                    "SELECT count(*) FROM ZQM00009 a JOIN ZQM00001 d ON d.codigo = a.dispositivo "
                    "WHERE d.nombre = ? AND a.codigo = ? AND a.tipo_operativa = ?",
                    d["nombre"], doc["codigo"], self.TIPOS[doc["tipo"]]), [(1,)], doc)
                for a in doc["articulos"]:
                    self.assertEqual(self.servidor.consultar(
                        "SELECT nombrea, barcode FROM BELKO061 WHERE codigo = ?", a["codigo"]),
                        [(a["nombre"], a["barcode"])])
                    barcodes += 1
        self.assertGreater(barcodes, 20)
        self.assertEqual(len(self.navegador.find_elements(By.CSS_SELECTOR, "#demo-contenido button[data-barcode]")),
                         barcodes)

        self.clic(self.navegador.find_element(By.CSS_SELECTOR, "#demo summary"))
        self.captura("demo-muestras")
        self.operar(lambda: self.clic(self.navegador.find_element(
            By.CSS_SELECTOR, "#demo-contenido button[data-dispositivo='PDA1'][data-tipo='reservas']"
                             f"[data-codigo='{ReservasTest.RESERVA}']")))
        self.assertEqual(self.texto("dispositivo-actual"), "Dispositivo: PDA1")
        self.assertTrue(self.texto("res-titulo").startswith(f"Reserva {ReservasTest.RESERVA} · "))
        self.assertEqual(self.texto("mensaje"), "Líneas de la reserva.")

        self.escribir("res-ubicacion", "D-01")
        self.escribir("res-caja", "C1")
        self.clic(self.navegador.find_element(
            By.CSS_SELECTOR, f"#demo-contenido button[data-codigo='{ReservasTest.RESERVA}'] + ul "
                             f"button[data-barcode='{ReservasTest.BARCODE}']"))
        self.assertEqual(self.id("res-articulo").get_attribute("value"), ReservasTest.BARCODE)
        self.assertEqual(Select(self.id("res-por")).first_selected_option.get_attribute("value"), "barcode")
        self.assertEqual(self.navegador.switch_to.active_element.get_attribute("id"), "res-articulo")
        self.operar(lambda: self.id("res-articulo").send_keys(Keys.ENTER))
        self.assertEqual(self.texto("mensaje"), f"Pickeo guardado: 1 de artículo {ReservasTest.NOMBRE} · caja C1 · "
                                                "ubicación D-01.")

    def test_a_sites_copy_of_the_page_shows_no_samples(self):
        """web/ as a site serves it, without the demo's set-up."""
        class Sitio(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *argumentos, **opciones):
                super().__init__(*argumentos, directory=os.path.join(RAIZ, "web"), **opciones)

            def log_message(self, *_):
                pass

        sitio = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sitio)
        threading.Thread(target=sitio.serve_forever, daemon=True).start()
        try:
            self.navegador.get(f"http://127.0.0.1:{sitio.server_address[1]}/")
            self.esperar(lambda: self.cuerpo("listo") == "1", "the page did not start")
            self.assertFalse(self.id("demo").is_displayed())
            self.assertEqual(self.cuerpo("demo"), "")
            self.assertEqual(self.navegador.execute_script(
                "return performance.getEntriesByType('resource').filter(e => e.name.includes('muestras')).length"), 0)
        finally:
            sitio.shutdown()
            sitio.server_close()


# A barcode detector and a camera for a browser without them: the camera shows a black square,
# and the detector reads the barcode of article 1020 in it.
DETECTOR_FALSO = """
window.BarcodeDetector = class { async detect() { return [{rawValue: "%s", format: "ean_13"}]; } };
navigator.mediaDevices.getUserMedia = async () => {
  const lienzo = document.createElement("canvas");
  lienzo.width = 16; lienzo.height = 16;
  lienzo.getContext("2d").fillRect(0, 0, 16, 16);
  return lienzo.captureStream(5);
};""" % ReservasTest.BARCODE


class InstalableTest(PaginaTest):
    """A phone can put the page on its home screen, a hardware scanner types into it in order,
    and the camera reads barcodes where the browser detects them."""

    RESERVA, ARTICULO, BARCODE, CAJA = (ReservasTest.RESERVA, ReservasTest.ARTICULO,
                                        ReservasTest.BARCODE, ReservasTest.CAJA)
    abrir_reserva = ReservasTest.abrir_reserva

    def bajar(self, ruta):
        with urllib.request.urlopen(urllib.parse.urljoin(self.url(), ruta), timeout=10) as r:
            return r.headers.get_content_type(), r.read()

    def test_the_manifest_and_its_icons_make_the_page_installable(self):
        ruta = self.navegador.execute_script("return document.querySelector('link[rel=manifest]').getAttribute('href')")
        tipo, texto = self.bajar(ruta)
        self.assertEqual(tipo, "application/manifest+json")
        manifiesto = json.loads(texto)
        self.assertEqual((manifiesto["short_name"], manifiesto["display"], manifiesto["start_url"]),
                         ("Depósito", "standalone", "./"))
        self.assertEqual(manifiesto["theme_color"], self.navegador.execute_script(
            "return document.querySelector('meta[name=theme-color]').content"))
        lados = set()
        for icono in manifiesto["icons"]:
            tipo, png = self.bajar(icono["src"])
            self.assertEqual((tipo, png[:8]), ("image/png", b"\x89PNG\r\n\x1a\n"))
            ancho, alto = struct.unpack(">II", png[16:24])
            self.assertEqual(icono["sizes"], f"{ancho}x{alto}")
            self.assertLess(len(png), 8192)
            lados.add((ancho, icono["purpose"]))
        self.assertLessEqual({(192, "any"), (512, "any"), (512, "maskable")}, lados)

    def test_a_scanners_keys_go_through_the_form_in_order(self):
        self.abrir_reserva()
        self.id("res-por").click()
        self.id("res-por").send_keys(Keys.ESCAPE)
        orden = []
        for _ in range(6):
            ActionChains(self.navegador).send_keys(Keys.TAB).perform()
            orden.append(self.navegador.switch_to.active_element.get_attribute("id"))
        self.assertEqual(orden, ["res-articulo", "res-cliente-nombre", "res-cantidad", "res-caja",
                                 "res-ubicacion", "res-guardar"])

    def test_the_camera_reads_only_where_the_browser_detects_barcodes(self):
        # Headless Chromium has no barcode detection: no camera button.
        self.assertFalse(self.navegador.execute_script("return 'BarcodeDetector' in window"))
        self.assertFalse(self.id("res-camara").is_displayed())
        self.assertFalse(self.id("ing-camara").is_displayed())

        guion = self.navegador.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                               {"source": DETECTOR_FALSO})["identifier"]
        try:
            self.navegador.get(self.url())
            self.esperar(lambda: self.cuerpo("listo") == "1", "the page did not start")
            self.abrir_reserva()
            self.assertTrue(self.id("res-camara").is_displayed())
            self.escribir("res-caja", self.CAJA)
            self.escribir("res-cantidad", "2")
            self.escribir("res-ubicacion", "D-01")
            self.clic(self.id("res-camara"))
            self.esperar(lambda: self.texto("mensaje").startswith("Pickeo guardado: "), "the camera saved nothing")
            self.assertEqual(self.texto("mensaje"), f"Pickeo guardado: 2 de artículo {ReservasTest.NOMBRE} · "
                                                    f"caja {self.CAJA} · ubicación D-01.")
            self.assertIsNone(self.id("camara").get_attribute("open"))
            self.assertEqual(self.servidor.consultar(
                "SELECT count(*) FROM ZQM00006 WHERE codigo = ? AND caja = ?", self.RESERVA, self.CAJA), [(1,)])
        finally:
            self.navegador.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": guion})


class AccesibilidadTest(PaginaTest):
    """The main screens pass the accessibility checker's WCAG 2.1 A and AA rules (labels and
    names of fields and buttons, contrast, roles), at a phone's size."""

    REGLAS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]
    RESERVA = ReservasTest.RESERVA
    abrir_reserva = ReservasTest.abrir_reserva

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(AXE):
            raise RuntimeError(
                f"{AXE} is missing: scripts/install-deps.sh test installs it (npm ci)")
        with open(AXE, encoding="utf-8") as archivo:
            cls.axe = archivo.read()
        super().setUpClass()

    def revisar(self, pantalla):
        if not self.navegador.execute_script("return typeof axe !== 'undefined'"):
            self.navegador.execute_script(self.axe)
        faltas = self.navegador.execute_async_script("""
            const listo = arguments[arguments.length - 1];
            axe.run(document, {runOnly: {type: "tag", values: arguments[0]}}).then(
                (r) => listo(r.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "))),
                (e) => listo(["axe: " + e]));""", self.REGLAS)
        self.assertEqual(faltas, [], pantalla)
        self.revisadas.append(pantalla)

    def test_the_main_screens(self):
        self.revisadas = []
        self.revisar("start")
        self.clic(self.navegador.find_element(By.CSS_SELECTOR, "#demo summary"))
        self.revisar("the demo's samples")
        self.abrir_reserva()
        self.revisar("a reservation's lines")
        self.escribir("res-cantidad", "9")
        self.escribir("res-ubicacion", "D-01")
        self.escanear("res-articulo", ReservasTest.BARCODE)
        self.assertTrue(self.texto("mensaje").startswith("Error 7: "))
        self.revisar("a refused pick")
        self.escribir("res-cantidad", "1")
        self.escanear("res-articulo", ReservasTest.BARCODE)
        self.revisar("a saved pick")
        antes = self.operaciones()
        self.clic(self.linea("res-lineas", ReservasTest.ARTICULO).find_element(By.CLASS_NAME, "deshacer"))
        self.esperar(lambda: self.id("confirmacion").get_attribute("open") is not None, "no confirmation")
        self.revisar("the confirmation of an undo")
        self.operar(lambda: self.id("confirmacion-no").click(), antes)
        self.id("pestana-ingresos").click()
        self.pulsar("ing-documentos-ver")
        self.abrir_documento("ing-documentos", IngresosTest.DOCUMENTO)
        self.escribir("ing-caja", "C-09")
        self.escanear("ing-articulo", IngresosTest.BARCODE)
        self.assertTrue(self.texto("mensaje").startswith("Línea guardada: "))
        self.revisar("a received line")
        self.assertEqual(len(self.revisadas), 7)
        self.captura("ingresos-linea-guardada-accesible")


class PaginaAjenaTest(PaginaTest):
    """A page of another site, served on another port, posts to the programs with the device's
    cookie into a frame of its own. Listed in ORIGENESPERMITIDOS, its markup in a field comes
    back in the answer, which goes out as text/html, and must not run there; not listed, the
    programs refuse it."""

    # The markup runs only if the answer is read as a page: then it tells the page around it.
    MARCADO = "<img src=x onerror=parent.postMessage('MARCADO:'+document.domain,'*');console.log('MARCADO')>"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        accion = cls.servidor.url + "ingresos/cargo"
        marcado = cls.MARCADO.replace("&", "&amp;").replace('"', "&quot;")
        pagina = f"""<!DOCTYPE html><html><body data-cargado="0" data-mensajes="">
<iframe name="destino"></iframe>
<form id="f" method="post" action="{accion}" target="destino">
<input name="codigo" value="7102"><input name="caja" value="{marcado}"></form>
<script>
addEventListener("message", e => {{ document.body.dataset.mensajes += e.data + ";"; }});
const marco = document.querySelector("iframe");
marco.addEventListener("load", () => {{
  if (marco.dataset.enviado) {{ document.body.dataset.cargado = "1"; }}
}});
marco.dataset.enviado = "1";
document.getElementById("f").submit();
</script></body></html>""".encode()

        class Pagina(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(pagina)))
                self.end_headers()
                self.wfile.write(pagina)

            def log_message(self, *_):
                pass

        cls.ajena = http.server.ThreadingHTTPServer(("127.0.0.1", puerto_libre()), Pagina)
        threading.Thread(target=cls.ajena.serve_forever, daemon=True).start()
        cls.url_ajena = f"http://127.0.0.1:{cls.ajena.server_address[1]}/"
        cls.site_cfg = os.path.join(cls.servidor.carpeta, "demo", "cgi-bin", "site.cfg")
        with open(cls.site_cfg, "rb") as archivo:
            cls.site_cfg_original = archivo.read()

    @classmethod
    def tearDownClass(cls):
        cls.ajena.shutdown()
        cls.ajena.server_close()
        super().tearDownClass()

    def permitir(self, origenes):
        """The demo's site.cfg with ORIGENESPERMITIDOS (read at every request)."""
        with open(self.site_cfg, "wb") as archivo:
            archivo.write(self.site_cfg_original + f"ORIGENESPERMITIDOS={origenes}\n".encode())

    def setUp(self):
        self.servidor.reponer()
        with open(self.site_cfg, "wb") as archivo:
            archivo.write(self.site_cfg_original)
        # A line in the box the markup names, so that the answer lists it in every entry.
        self.servidor.ejecutar(
            "INSERT INTO ZQM00003 (codigo, orden, estado, articulo, caja, cantidad, unidades,"
            " dispositivo, ubicado, ubicacion, categoria, daniada)"
            " SELECT 7102, 900, estado, 1009, '" + self.MARCADO.replace("'", "''") + "', 1, 1,"
            " 'PDA1', 0, '', 0, 0 FROM ZQM00002 WHERE codigo = 7102")
        self.navegador.get(self.servidor.url)
        self.navegador.delete_all_cookies()
        self.navegador.add_cookie({"name": "dispositivo", "value": "PDA1", "path": "/"})
        self.navegador.get_log("browser")  # what the demo's own page logged

    def tearDown(self):
        pass

    def cargar_pagina_ajena(self):
        self.navegador.get(self.url_ajena)
        # The frame's load event comes after the answer's own: its images failed and their
        # handlers ran, or not, by then.
        self.esperar(lambda: self.cuerpo("cargado") == "1", "the answer did not load in the frame")
        self.assertEqual(self.cuerpo("mensajes"), "")
        marcas = [e["message"] for e in self.navegador.get_log("browser") if "MARCADO" in e["message"]]
        self.assertEqual(marcas, [])
        self.navegador.switch_to.frame(self.navegador.find_element(By.TAG_NAME, "iframe"))
        try:
            return self.navegador.find_element(By.TAG_NAME, "body").text
        finally:
            self.navegador.switch_to.default_content()

    def test_markup_in_a_field_posted_from_a_listed_site_does_not_run_in_the_answer(self):
        self.permitir(self.url_ajena.rstrip("/"))
        respuesta = self.cargar_pagina_ajena()
        # The answer lists the line of the box the markup names, with the markup as text.
        self.assertIn('"caja": "\\u003cimg src=x onerror=', respuesta)
        self.assertNotIn("<", respuesta)

    def test_a_post_from_a_site_not_listed_is_refused(self):
        respuesta = self.cargar_pagina_ajena()
        self.assertTrue(respuesta.startswith("Solicitud rechazada\nEl origen 'http://127.0.0.1:"),
                        respuesta)


if __name__ == "__main__":
    unittest.main(verbosity=2)
