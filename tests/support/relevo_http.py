"""An HTTP relay on 127.0.0.1 in front of a web server, which loses answers on demand.

Each connection carries one request: the relay reads it whole, passes it on with
"Connection: close", reads the server's whole answer (so whatever the request stored is stored
by then) and passes it back. For a request whose first line starts as one given to
`perder_respuestas`, while it has answers of that kind to lose, the relay closes the client's
connection instead, with a reset and not a byte of the answer: what a device sees when its link
drops right after the program committed. While `caer` holds for a kind of request, the
relay resets each of those connections before passing anything on: a link that is down, where
nothing reaches the program; `levantar` brings it back. `retener` holds requests of a kind on
their way, without passing them on, until `soltar` resets them: a request the device sent and
then gave up on (the page closed), which never reached the program.
"""

import socket
import struct
import threading


def _leer_pedido(conexion):
    """The request's head and body, or None when the client closed first."""
    datos = b""
    while b"\r\n\r\n" not in datos:
        trozo = conexion.recv(65536)
        if not trozo:
            return None
        datos += trozo
    cabeza, cuerpo = datos.split(b"\r\n\r\n", 1)
    largo = 0
    for linea in cabeza.split(b"\r\n")[1:]:
        nombre, _, valor = linea.partition(b":")
        if nombre.strip().lower() == b"content-length":
            largo = int(valor.strip())
    while len(cuerpo) < largo:
        trozo = conexion.recv(65536)
        if not trozo:
            return None
        cuerpo += trozo
    return cabeza, cuerpo


def _clave(cabeza):
    """The request's Idempotency-Key, empty when it carries none."""
    for linea in cabeza.split(b"\r\n")[1:]:
        nombre, _, valor = linea.partition(b":")
        if nombre.strip().lower() == b"idempotency-key":
            return valor.strip().decode()
    return ""


def _cortar(conexion):
    """Closes with a reset, not an orderly end: the client sees the connection fail."""
    conexion.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


def _sin_conservar(cabeza):
    """The head with "Connection: close" in place of any Connection header."""
    lineas = [linea for linea in cabeza.split(b"\r\n")
              if linea.split(b":", 1)[0].strip().lower() != b"connection"]
    return b"\r\n".join(lineas + [b"Connection: close"])


class RelevoHttp:
    def __init__(self, puerto_servidor):
        self.puerto_servidor = puerto_servidor
        self._perder = {}
        # The first lines of the requests whose answers were lost, in order.
        self.perdidas = []
        # The first lines of every request passed on to the server, in order.
        self.pedidos = []
        # Every request received: (first line, Idempotency-Key, passed on to the server), in order.
        self.recibidos = []
        self._caidos = set()
        self._retener = {}
        # Prefix -> [requests to pass first, answers to give in their place].
        self._en_lugar = {}
        self._soltar = threading.Event()
        # How many requests are held now.
        self.retenidos = 0
        self._cerrojo = threading.Lock()
        self._escucha = socket.create_server(("127.0.0.1", 0))
        self.puerto = self._escucha.getsockname()[1]
        threading.Thread(target=self._aceptar, daemon=True).start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.puerto}/"

    def perder_respuestas(self, inicio, cuantas=1):
        """Loses the answers of the next `cuantas` requests whose first line starts with
        `inicio` (bytes, e.g. b"POST /reservas/resSalvoLineaPickeo ")."""
        with self._cerrojo:
            self._perder[inicio] = self._perder.get(inicio, 0) + cuantas

    def responder_en_lugar(self, inicio, respuesta, saltar=0):
        """Answers `respuesta` (the whole HTTP answer, bytes) to one request whose first line
        starts with `inicio`, after `saltar` such requests have been passed on, without passing
        it on: a server that refused it for a reason of its own."""
        with self._cerrojo:
            self._en_lugar.setdefault(inicio, []).append([saltar, respuesta])

    def _respuesta_en_lugar(self, primera):
        with self._cerrojo:
            for inicio, planes in self._en_lugar.items():
                if primera.startswith(inicio) and planes:
                    if planes[0][0] == 0:
                        return planes.pop(0)[1]
                    planes[0][0] -= 1
        return None

    def caer(self, inicio):
        """From now on, resets every request whose first line starts with `inicio` before it
        reaches the server."""
        with self._cerrojo:
            self._caidos.add(inicio)

    def retener(self, inicio, cuantas=1):
        """Holds the next `cuantas` requests whose first line starts with `inicio`."""
        with self._cerrojo:
            self._soltar.clear()
            self._retener[inicio] = self._retener.get(inicio, 0) + cuantas

    def soltar(self):
        """Resets the requests held, which never reach the server."""
        with self._cerrojo:
            self._retener.clear()
        self._soltar.set()

    def levantar(self):
        """Passes every request on again."""
        with self._cerrojo:
            self._caidos.clear()

    def limpiar(self):
        with self._cerrojo:
            self._perder.clear()
            self._caidos.clear()
            self._retener.clear()
            self._en_lugar.clear()
            self.perdidas.clear()
            self.pedidos.clear()
            self.recibidos.clear()

    def cerrar(self):
        self._escucha.close()

    def _aceptar(self):
        while True:
            try:
                conexion, _ = self._escucha.accept()
            except OSError:
                return
            threading.Thread(target=self._atender, args=(conexion,), daemon=True).start()

    def _a_perder(self, primera):
        with self._cerrojo:
            self.pedidos.append(primera)
            for inicio, cuantas in self._perder.items():
                if cuantas and primera.startswith(inicio):
                    self._perder[inicio] = cuantas - 1
                    self.perdidas.append(primera)
                    return True
        return False

    def _atender(self, conexion):
        with conexion:
            pedido = _leer_pedido(conexion)
            if pedido is None:
                return
            cabeza, cuerpo = pedido
            primera = cabeza.split(b"\r\n", 1)[0]
            with self._cerrojo:
                caido = any(primera.startswith(inicio) for inicio in self._caidos)
                retenido = next((i for i, n in self._retener.items() if n and primera.startswith(i)), None)
                if retenido is not None:
                    self._retener[retenido] -= 1
                    self.retenidos += 1
                    caido = True
                self.recibidos.append((primera, _clave(cabeza), not caido))
            if retenido is not None:
                self._soltar.wait(timeout=60)
                with self._cerrojo:
                    self.retenidos -= 1
            if caido:
                _cortar(conexion)
                return
            en_lugar = self._respuesta_en_lugar(primera)
            if en_lugar is not None:
                conexion.sendall(en_lugar)
                return
            with socket.create_connection(("127.0.0.1", self.puerto_servidor)) as servidor:
                servidor.sendall(_sin_conservar(cabeza) + b"\r\n\r\n" + cuerpo)
                respuesta = b""
                while trozo := servidor.recv(65536):
                    respuesta += trozo
            if self._a_perder(primera):
                _cortar(conexion)
                return
            conexion.sendall(respuesta)
