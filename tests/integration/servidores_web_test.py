#!/usr/bin/python3
"""The built programs served by lighttpd, Apache 2.4 and nginx, as a site installs them.

Each server runs on 127.0.0.1 with a configuration of the test's own (port, pid and log files in
a temporary folder; never the system's sites) that includes one of the files of docs/sitio/,
the configurations docs/instalar.md shows, with the site's folders put in; the server and every process
running the programs run as www-data, except the responders started by spawn-fcgi, which run as a
user of their own (deposito, made when missing) whose site.cfg www-data cannot read. Under CGI:
lighttpd (mod_cgi), Apache (mod_cgid) and nginx with fcgiwrap; as FastCGI responders: lighttpd (mod_fastcgi), Apache (mod_fcgid, and
mod_proxy_fcgi to responders started by spawn-fcgi) and nginx (to the same). One request set
(lists, lines loads, a save and its undo on each program, an unregistered device, no device, an
unknown action, a body over the programs' limit) answers the same through all of them, status,
content type and body, the times of the `log` member aside; a body over the servers' own limit
is refused by every server (413; mod_fcgid 500). Every configuration starts from the demo
warehouse as loaded. With the document root misplaced at the site's folder or the programs'
folder, no server serves site.cfg, the SQLite files, tmp/ or odbc/. A path written with "%XX"
and a device cookie in a second Cookie header answer as the plain request. With site.cfg moved
away, every server's error log has the reason; under the FastCGI configurations a request to
each program answers while two clients per program hold a body half sent.

Run as root, the servers change to www-data (a sanitized build's programs then write their
reports in the build's folder only if www-data can reach it); run as another user, everything
runs as that user.
Exit status 77 when lighttpd, apache2, nginx, fcgiwrap or spawn-fcgi is missing.
Environment: DEPOSITO_BIN_DIR.
"""

import grp
import http.client
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
from urllib.parse import urlencode

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.dirname(os.path.dirname(AQUI))
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), "support"))
sys.path.insert(0, os.path.join(RAIZ, "bench"))
from medir_acciones import ACCIONES  # noqa: E402
from servidor_demo import BIN, puerto_libre  # noqa: E402

SITIO = os.path.join(RAIZ, "docs", "sitio")
# Started as root, every server becomes www-data; otherwise everything runs as the user that
# runs the test (the configurations' user lines are then ignored).
COMO_ROOT = os.geteuid() == 0
USUARIO = "www-data" if COMO_ROOT else pwd.getpwuid(os.geteuid()).pw_name
GRUPO = grp.getgrgid(pwd.getpwnam(USUARIO).pw_gid).gr_name
# The user of their own that spawn-fcgi.sh starts the responders as, which site.cfg, tmp/ and
# the database then belong to (made when missing, as docs/instalar.md makes it).
USUARIO_PROPIO = "deposito" if COMO_ROOT else USUARIO
APACHE_MODULOS = "/usr/lib/apache2/modules"
PROGRAMAS = {"apache2": "/usr/sbin/apache2", "nginx": "/usr/sbin/nginx",
             "fcgiwrap": "/usr/sbin/fcgiwrap", "spawn-fcgi": "/usr/bin/spawn-fcgi",
             "lighttpd": "/usr/sbin/lighttpd"}

# Beyond the actions of the benchmark (lists, lines loads, each program's save and its undo):
# (program, action, method, fields, device cookie or None, body or None).
OTRAS = [
    ("reservas", "reservaCargoDocumentos", "GET", {}, "NO-REGISTRADO", None),
    ("ingresos", "cargo", "POST", {"codigo": 7102}, None, None),
    ("reservas", "accion_que_no_existe", "POST", {"codigo": 40002}, "PDA1", None),
    ("ingresos", "accion_que_no_existe", "GET", {}, "PDA1", None),
    ("reservas", "cargo", "POST", {}, "PDA1", b"codigo=40002&x=" + b"a" * (1 << 20)),
]
# A body past every server's own limit (2 MiB in docs/sitio): the server refuses it.
CUERPO_ENORME = b"codigo=40002&x=" + b"a" * (3 << 20)

HORA = re.compile(rb"\d\d:\d\d:\d\d:\d{2,3} - ")


def peticiones():
    for programa, accion, metodo, campos in ACCIONES:
        yield programa, accion, metodo, campos, "PDA1", None
    yield from OTRAS


def pedir(puerto, programa, accion, metodo, campos, dispositivo, cuerpo):
    """Status, content type and body of one request, the log member's times blanked. A server
    may answer a body it refuses before reading it and close the connection: what it answered
    is read all the same."""
    texto = urlencode(campos)
    ruta = f"/{programa}/{accion}"
    if metodo == "GET" and texto:
        ruta += "?" + texto
    if cuerpo is None and metodo == "POST":
        cuerpo = texto.encode()
    conexion = http.client.HTTPConnection("127.0.0.1", puerto, timeout=60)
    try:
        conexion.putrequest(metodo, ruta)
        if dispositivo:
            conexion.putheader("Cookie", f"dispositivo={dispositivo}")
        if cuerpo is not None:
            conexion.putheader("Content-Type", "application/x-www-form-urlencoded")
            conexion.putheader("Content-Length", str(len(cuerpo)))
        conexion.endheaders()
        try:
            for i in range(0, len(cuerpo or b""), 65536):
                conexion.send(cuerpo[i:i + 65536])
        except (BrokenPipeError, ConnectionResetError):
            pass
        r = conexion.getresponse()
        estado, tipo, respuesta = r.status, r.getheader("Content-Type"), r.read()
    except (http.client.HTTPException, ConnectionError) as e:
        return None, None, repr(e).encode()
    finally:
        conexion.close()
    return estado, tipo, HORA.sub(b"hh:mm:ss:mmm - ", respuesta)


def pedir_ruta(puerto, ruta, cookies=()):
    """Status and body of a GET of `ruta` exactly as written (no normalization), with one
    Cookie header for each of `cookies`, the log member's times blanked."""
    conexion = http.client.HTTPConnection("127.0.0.1", puerto, timeout=60)
    try:
        conexion.putrequest("GET", ruta, skip_accept_encoding=True)
        for cookie in cookies:
            conexion.putheader("Cookie", cookie)
        conexion.endheaders()
        r = conexion.getresponse()
        return r.status, HORA.sub(b"hh:mm:ss:mmm - ", r.read())
    finally:
        conexion.close()


def plantilla(nombre, sitio, run):
    """A file of docs/sitio with the site's folders put in."""
    with open(os.path.join(SITIO, nombre), encoding="utf-8") as f:
        return f.read().replace("/srv/deposito", sitio).replace("/run/deposito", run)


def escribir(ruta, texto):
    with open(ruta, "w", encoding="utf-8") as f:
        f.write(texto)
    return ruta


def escuchando_en(socket_ruta):
    """The processes whose standard input is the listening socket at `socket_ruta` (the
    responders and fcgiwrap processes spawn-fcgi started on it)."""
    inodos = set()
    with open("/proc/net/unix", encoding="utf-8") as f:
        for linea in f:
            campos = linea.split()
            if len(campos) >= 8 and campos[7] == socket_ruta:
                inodos.add(f"socket:[{campos[6]}]")
    pids = []
    for entrada in os.listdir("/proc"):
        if entrada.isdigit():
            try:
                if os.readlink(f"/proc/{entrada}/fd/0") in inodos:
                    pids.append(int(entrada))
            except OSError:
                pass
    return pids


def procesos_de(carpeta):
    """(pid, command line) of the processes whose command line names `carpeta`."""
    encontrados = []
    for entrada in os.listdir("/proc"):
        if not entrada.isdigit() or int(entrada) == os.getpid():
            continue
        try:
            with open(f"/proc/{entrada}/cmdline", "rb") as f:
                orden = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if carpeta in orden:
            encontrados.append((int(entrada), orden))
    return encontrados


def detener_pids(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    limite = time.monotonic() + 5
    for pid in pids:
        while os.path.exists(f"/proc/{pid}") and time.monotonic() < limite:
            time.sleep(0.05)
        if os.path.exists(f"/proc/{pid}"):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def cliente_lento(puerto, programa, hasta="codigo="):
    """A connection that has sent a POST's headers and the first 7 of its 12 body bytes (or
    what precedes `hasta` in them, and `hasta`), and sends no more."""
    pedido = (f"POST /{programa}/cargo HTTP/1.1\r\nHost: 127.0.0.1\r\n"
              "Cookie: dispositivo=PDA1\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Content-Length: 12\r\n\r\ncodigo=")
    conexion = socket.create_connection(("127.0.0.1", puerto), timeout=60)
    conexion.sendall(pedido[:pedido.index(hasta) + len(hasta)].encode())
    return conexion


def esperar_ocupados(socket_ruta, limite=30):
    """Waits (at most `limite` seconds) until every responder listening at `socket_ruta` holds
    a connection besides its listening socket: serving a request."""
    fin = time.monotonic() + limite
    while time.monotonic() < fin:
        ocupados = 0
        pids = escuchando_en(socket_ruta)
        for pid in pids:
            try:
                sockets = [f for f in os.listdir(f"/proc/{pid}/fd")
                           if os.readlink(f"/proc/{pid}/fd/{f}").startswith("socket:")]
            except OSError:
                continue
            ocupados += len(sockets) >= 2
        if pids and ocupados == len(pids):
            return
        time.sleep(0.05)


class Sitio:
    """The site of the test: the programs, site.cfg and the ODBC settings as
    scripts/demo-config.sh writes them in <folder>/sitio, readable or writable by www-data
    as they must be, the SQLite demo database in <folder>/base, sockets in <folder>/run, each
    server's configuration and logs in <folder>/servidor."""

    def __init__(self):
        self.carpeta = tempfile.mkdtemp(prefix="deposito-sitio.")
        os.chmod(self.carpeta, 0o755)
        self.sitio = os.path.join(self.carpeta, "sitio")
        self.run = os.path.join(self.carpeta, "run")
        self.servidor = os.path.join(self.carpeta, "servidor")
        base = os.path.join(self.carpeta, "base")
        os.mkdir(base)
        self.base = os.path.join(base, "deposito.db")
        self.plantilla = os.path.join(self.carpeta, "plantilla.db")
        subprocess.run([os.path.join(RAIZ, "scripts", "load-demo-sqlite.sh"), self.plantilla],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copyfile(self.plantilla, self.base)
        opciones = ["--usuario", USUARIO] if COMO_ROOT else []
        subprocess.run([os.path.join(RAIZ, "scripts", "demo-config.sh"), *opciones,
                        self.sitio, "0", self.base, BIN], check=True)
        self.uid = pwd.getpwnam(USUARIO).pw_uid
        self.gid = pwd.getpwnam(USUARIO).pw_gid

    def de_usuario(self, ruta, usuario=USUARIO):
        if COMO_ROOT:
            cuenta = pwd.getpwnam(usuario)
            os.chown(ruta, cuenta.pw_uid, cuenta.pw_gid)
        return ruta

    def reponer(self, usuario=USUARIO):
        """The demo as loaded, no request log, empty folders for the sockets and the server;
        site.cfg, tmp/ and the database (with its folder) belong to `usuario`, the user that
        runs the programs."""
        for sufijo in ("-wal", "-shm", "-escritores"):
            if os.path.exists(self.base + sufijo):
                os.remove(self.base + sufijo)
        shutil.copyfile(self.plantilla, self.base)
        log = os.path.join(self.sitio, "tmp", "log.txt")
        if os.path.exists(log):
            os.remove(log)
        tmp = os.path.join(self.sitio, "tmp")
        for ruta in [self.base, os.path.dirname(self.base), self.cfg(), tmp] + [
                os.path.join(tmp, n) for n in os.listdir(tmp)]:
            self.de_usuario(ruta, usuario)
        for carpeta in (self.run, self.servidor):
            shutil.rmtree(carpeta, ignore_errors=True)
            os.mkdir(carpeta)
            self.de_usuario(carpeta)

    def cfg(self):
        return os.path.join(self.sitio, "cgi-bin", "site.cfg")

    def legible_por(self, usuario, ruta):
        """Whether `usuario` can read `ruta` (as root, checked as that user)."""
        orden = ["test", "-r", ruta]
        if COMO_ROOT:
            orden = ["runuser", "-u", usuario, "--"] + orden
        return subprocess.run(orden, check=False).returncode == 0

    def dueno_del_log(self):
        try:
            return pwd.getpwuid(os.stat(os.path.join(self.sitio, "tmp", "log.txt")).st_uid).pw_name
        except FileNotFoundError:
            return None

    def duenos_de_programas(self):
        """The owners of the processes running the site's programs now."""
        programas = {os.path.join(self.sitio, "cgi-bin", p) for p in ("reservas", "ingresos")}
        duenos = set()
        for entrada in os.listdir("/proc"):
            try:
                if entrada.isdigit() and os.readlink(f"/proc/{entrada}/exe") in programas:
                    duenos.add(pwd.getpwuid(os.stat(f"/proc/{entrada}").st_uid).pw_name)
            except OSError:
                pass
        return duenos

    def borrar(self):
        shutil.rmtree(self.carpeta, ignore_errors=True)


class Servidor:
    """One web server with one configuration of docs/sitio, started on a free port and
    stopped with every process it or its start command started."""

    # The status the server answers a body past its own limit with.
    ESTADO_ENORME = 413

    def __init__(self, sitio, nombre, archivo, arranque=None):
        self.sitio = sitio
        self.nombre = nombre
        self.archivo = archivo
        self.arranque = arranque
        # (text, replacement) pairs applied to the start command before it runs.
        self.cambios_de_arranque = []
        self.proceso = None
        self.sockets = []
        # The document root the test's configuration names: the try-out page's folder unless
        # a test puts it somewhere else.
        self.raiz = os.path.join(sitio.sitio, "www")
        # The user that runs the programs: the server's, or a user of their own for the
        # responders spawn-fcgi.sh starts.
        self.usuario = USUARIO_PROPIO if arranque == "spawn-fcgi.sh" else USUARIO

    def configuracion(self, puerto):
        raise NotImplementedError

    def orden(self, conf):
        raise NotImplementedError

    def iniciar(self):
        s = self.sitio
        if self.arranque:
            orden = plantilla(self.arranque, s.sitio, s.run)
            for texto, reemplazo in self.cambios_de_arranque:
                orden = orden.replace(texto, reemplazo)
            # What the servers and the processes they start write to their own standard output
            # and error goes to a file: a process left behind that held the test's would keep
            # ctest waiting for the end of its output long after the test ended.
            with open(self.salida(), "ab") as salida:
                subprocess.run(["bash", "-euc", orden], check=True, stdout=salida,
                               stderr=salida)
            self.sockets = [os.path.join(s.run, n) for n in os.listdir(s.run)]
        for _ in range(5):
            self.puerto = puerto_libre()
            conf = self.configuracion(self.puerto)
            with open(self.salida(), "ab") as salida:
                self.proceso = subprocess.Popen(self.orden(conf), stdout=salida, stderr=salida,
                                                stdin=subprocess.DEVNULL)
            if self.esperar():
                return
            self.detener_servidor()
        raise RuntimeError(f"{self.nombre} did not start:\n{self.errores()}")

    def salida(self):
        """The file of the server's own output (not one of its logs, which end in .log)."""
        return os.path.join(self.sitio.servidor, "salida.txt")

    def esperar(self):
        for _ in range(300):
            if self.proceso.poll() is not None:
                return False
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{self.puerto}/ingresos/default",
                                            timeout=5) as r:
                    if r.status == 200:
                        return True
            except urllib.error.HTTPError:
                return True
            except OSError:
                time.sleep(0.1)
        return False

    def errores(self):
        textos = []
        for nombre in sorted(os.listdir(self.sitio.servidor)):
            if nombre.endswith(".log"):
                with open(os.path.join(self.sitio.servidor, nombre), errors="replace") as f:
                    textos.append(f"{nombre}:\n{f.read()[-3000:]}")
        return "\n".join(textos)

    def detener_servidor(self):
        if self.proceso and self.proceso.poll() is None:
            self.proceso.terminate()
            try:
                self.proceso.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proceso.kill()
                self.proceso.wait()
        self.proceso = None

    def detener(self):
        self.detener_servidor()
        for socket_ruta in self.sockets:
            detener_pids(escuchando_en(socket_ruta))


class Lighttpd(Servidor):
    def configuracion(self, puerto):
        s = self.sitio
        return escribir(os.path.join(s.servidor, "lighttpd.conf"), f"""
server.bind = "127.0.0.1"
server.port = {puerto}
server.document-root = "{self.raiz}"
server.errorlog = "{s.servidor}/lighttpd-error.log"
""" + plantilla(self.archivo, s.sitio, s.run).replace(
            "/var/log/lighttpd/breakage.log", f"{s.servidor}/lighttpd-breakage.log"))

    def orden(self, conf):
        return [PROGRAMAS["lighttpd"], "-D", "-f", conf]

    def iniciar(self):
        # lighttpd opens its logs after it has become www-data.
        for log in ("lighttpd-error.log", "lighttpd-breakage.log"):
            self.sitio.de_usuario(escribir(os.path.join(self.sitio.servidor, log), ""))
        super().iniciar()
        self.sockets = []


class Apache(Servidor):
    MODULOS = {"apache-cgi.conf": ["cgid", "env"], "apache-fcgid.conf": ["fcgid"],
               "apache-proxy-fcgi.conf": ["proxy", "proxy_fcgi"]}

    @property
    def ESTADO_ENORME(self):
        # mod_fcgid refuses a body past FcgidMaxRequestLen with status 500.
        return 500 if self.archivo == "apache-fcgid.conf" else 413

    def configuracion(self, puerto):
        s = self.sitio
        modulos = ["mpm_event", "authz_core", "alias"] + self.MODULOS[self.archivo]
        cargas = "".join(f"LoadModule {m}_module {APACHE_MODULOS}/mod_{m}.so\n"
                         for m in modulos)
        return escribir(os.path.join(s.servidor, "apache.conf"), f"""{cargas}
ServerName 127.0.0.1
Listen 127.0.0.1:{puerto}
User {USUARIO}
Group {GRUPO}
PidFile {s.servidor}/apache.pid
ErrorLog {s.servidor}/apache-error.log
DefaultRuntimeDir {s.servidor}
Mutex file:{s.servidor}
DocumentRoot {self.raiz}
<IfModule cgid_module>
    ScriptSock {s.servidor}/cgid.sock
</IfModule>
<IfModule fcgid_module>
    FcgidIPCDir {s.servidor}/fcgid
    FcgidProcessTableFile {s.servidor}/fcgid_shm
</IfModule>
""" + plantilla(self.archivo, s.sitio, s.run))

    def orden(self, conf):
        return [PROGRAMAS["apache2"], "-f", conf, "-DFOREGROUND"]


class Nginx(Servidor):
    def configuracion(self, puerto):
        s = self.sitio
        shutil.copyfile("/etc/nginx/fastcgi_params", os.path.join(s.servidor, "fastcgi_params"))
        temporales = "".join(f"{t}_temp_path {s.servidor}/{t};\n"
                             for t in ("client_body", "fastcgi", "proxy", "uwsgi", "scgi"))
        return escribir(os.path.join(s.servidor, "nginx.conf"), f"""
user {USUARIO};
daemon off;
worker_processes 2;
pid {s.servidor}/nginx.pid;
error_log {s.servidor}/nginx-error.log;
events {{ worker_connections 64; }}
http {{
access_log off;
{temporales}
server {{
listen 127.0.0.1:{puerto};
root {self.raiz};
{plantilla(self.archivo, s.sitio, s.run)}
}}
}}
""")

    def orden(self, conf):
        s = self.sitio
        return [PROGRAMAS["nginx"], "-p", s.servidor, "-e", f"{s.servidor}/nginx-error.log",
                "-c", conf]


def configuraciones(sitio):
    """Every configuration, lighttpd's CGI first (the reference); DEPOSITO_SERVIDORES, when set,
    keeps those whose name contains one of its comma-separated words (to look at one)."""
    todas = [
        Lighttpd(sitio, "lighttpd CGI", "lighttpd-cgi.conf"),
        Apache(sitio, "Apache mod_cgid", "apache-cgi.conf"),
        Nginx(sitio, "nginx fcgiwrap", "nginx-fcgiwrap.conf", "fcgiwrap.sh"),
        Lighttpd(sitio, "lighttpd FastCGI", "lighttpd-fastcgi.conf"),
        Apache(sitio, "Apache mod_fcgid", "apache-fcgid.conf"),
        Apache(sitio, "Apache mod_proxy_fcgi", "apache-proxy-fcgi.conf", "spawn-fcgi.sh"),
        Nginx(sitio, "nginx FastCGI", "nginx-fastcgi.conf", "spawn-fcgi.sh"),
    ]
    filtro = [p for p in os.environ.get("DEPOSITO_SERVIDORES", "").split(",") if p]
    return [c for c in todas if not filtro or any(p in c.nombre for p in filtro)]


class ServidoresWebTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sitio = Sitio()

    @classmethod
    def tearDownClass(cls):
        # Every server was stopped after its case: a process still running from the site's
        # folder was left behind; it is named, so the next run shows which, and ended.
        for pid, orden in procesos_de(cls.sitio.carpeta):
            print(f"left behind: {pid} {orden}")
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        cls.sitio.borrar()

    def servir(self, servidor):
        """The answers of the request set through `servidor`, from the demo as loaded, the
        over-limit body's status, and the owners of the log and the programs' processes."""
        self.sitio.reponer(servidor.usuario)
        servidor.iniciar()
        try:
            respuestas = [pedir(servidor.puerto, *p) for p in peticiones()]
            duenos = self.sitio.duenos_de_programas()
            enorme = pedir(servidor.puerto, "reservas", "cargo", "POST", {}, "PDA1",
                           CUERPO_ENORME)
        finally:
            servidor.detener()
        duenos.add(self.sitio.dueno_del_log())
        self.errores = servidor.errores()
        return respuestas, enorme, duenos

    def test_every_server_answers_alike_as_an_unprivileged_user(self):
        referencia = None
        for servidor in configuraciones(self.sitio):
            with self.subTest(servidor.nombre):
                respuestas, enorme, duenos = self.servir(servidor)
                self.assertEqual(duenos, {servidor.usuario})
                # Responders of a user of their own: the web server's user, which serves
                # static files, cannot read the database login at all.
                self.assertEqual(self.sitio.legible_por(USUARIO, self.sitio.cfg()),
                                 servidor.usuario == USUARIO or not COMO_ROOT)
                self.assertEqual(enorme[0], servidor.ESTADO_ENORME,
                                 enorme[2][:300] + self.errores.encode())
                if referencia is None:
                    referencia = respuestas
                    self.assertReferenciaCompleta(referencia)
                    continue
                for pedido, esperada, obtenida in zip(peticiones(), referencia, respuestas):
                    self.assertEqual(obtenida, esperada,
                                     f"{servidor.nombre}: {pedido[:4]}\n{self.errores}")

    def test_a_misplaced_document_root_serves_nothing_of_the_site(self):
        """With the document root at the site's folder or at the programs' folder, what lies
        beside the programs (site.cfg, the SQLite files, DIRTEMP, the ODBC settings) is
        refused; a file of the same folder that is none of them is served, so the root is
        where the test put it."""
        s = self.sitio
        cgi = os.path.join(s.sitio, "cgi-bin")
        # A database beside the programs, as scripts/run-demo.sh keeps run/deposito.db.
        for carpeta in (s.sitio, cgi):
            for nombre in ("deposito.db", "deposito.db-wal"):
                s.de_usuario(shutil.copyfile(s.plantilla, os.path.join(carpeta, nombre)))
        s.de_usuario(escribir(os.path.join(cgi, "visible.txt"), "visible\n"))
        s.de_usuario(escribir(os.path.join(s.sitio, "tmp", "visible.txt"), "visible\n"))
        negados = {
            s.sitio: ["/cgi-bin/site.cfg", "/deposito.db", "/deposito.db-wal",
                      "/cgi-bin/deposito.db", "/tmp/", "/tmp/visible.txt", "/tmp/log.txt",
                      "/odbc/", "/odbc/odbc.ini", "/odbc/odbcinst.ini", "/%74mp/visible.txt",
                      "/cgi-bin/site%2Ecfg", "/www/../odbc/odbc.ini"],
            cgi: ["/site.cfg", "/deposito.db", "/deposito.db-wal", "/./site.cfg",
                  "//site.cfg", "/site%2ecfg"],
        }
        servidos = {s.sitio: "/www/index.html", cgi: "/visible.txt"}
        for servidor in configuraciones(s):
            for raiz, rutas in negados.items():
                with self.subTest(servidor.nombre, raiz=os.path.relpath(raiz, s.carpeta)):
                    s.reponer(servidor.usuario)
                    # A request log, for DIRTEMP to hold one.
                    s.de_usuario(escribir(os.path.join(s.sitio, "tmp", "log.txt"), "log\n"),
                                 servidor.usuario)
                    servidor.raiz = raiz
                    servidor.iniciar()
                    try:
                        control = pedir_ruta(servidor.puerto, servidos[raiz])
                        respuestas = {r: pedir_ruta(servidor.puerto, r) for r in rutas}
                    finally:
                        servidor.detener()
                        servidor.raiz = os.path.join(s.sitio, "www")
                    # mod_fcgid runs whatever lies in the programs' folder: that file too.
                    ejecutado = raiz == cgi and servidor.archivo == "apache-fcgid.conf"
                    self.assertEqual(control[0], 500 if ejecutado else 200,
                                     f"{servidos[raiz]}: {control}")
                    for ruta, (estado, cuerpo) in respuestas.items():
                        self.assertIn(estado, (403, 404), f"{ruta}: {cuerpo[:200]!r}")
                        self.assertNotIn(b"DBPASSWORD", cuerpo, ruta)
                        self.assertNotIn(b"SQLite format", cuerpo, ruta)

    def test_every_server_finds_the_action_and_the_device_alike(self):
        """A path written with "%XX" runs the action it names (mod_proxy_fcgi passes PATH_INFO
        undecoded), and the device cookie is read from a second Cookie header (nginx passes
        each header as a parameter of its own): each answers as the plain request through the
        same server."""
        s = self.sitio
        pares = [
            (("/ingresos/%63argoDocumentos", ["dispositivo=PDA1"]),
             ("/ingresos/cargoDocumentos", ["dispositivo=PDA1"])),
            (("/reservas/reserva%43argo%44ocumentos", ["dispositivo=PDA1"]),
             ("/reservas/reservaCargoDocumentos", ["dispositivo=PDA1"])),
            (("/ingresos/cargoDocumentos", ["sesion=1", "dispositivo=PDA1"]),
             ("/ingresos/cargoDocumentos", ["dispositivo=PDA1"])),
            (("/reservas/reservaCargoDocumentos", ["a=b", "dispositivo=PDA2"]),
             ("/reservas/reservaCargoDocumentos", ["dispositivo=PDA2"])),
        ]
        for servidor in configuraciones(s):
            with self.subTest(servidor.nombre):
                s.reponer(servidor.usuario)
                servidor.iniciar()
                try:
                    respuestas = [(pedir_ruta(servidor.puerto, *a),
                                   pedir_ruta(servidor.puerto, *b)) for a, b in pares]
                finally:
                    servidor.detener()
                for (pedido, _), (obtenida, esperada) in zip(pares, respuestas):
                    self.assertEqual(esperada[0], 200, pedido)
                    self.assertIn(b'"documentos": [', esperada[1], pedido)
                    self.assertEqual(obtenida, esperada, pedido)

    def test_the_installing_page_shows_every_configuration_as_it_is(self):
        with open(os.path.join(RAIZ, "docs", "instalar.md"), encoding="utf-8") as f:
            pagina = f.read()
        archivos = sorted(os.path.relpath(os.path.join(carpeta, nombre), SITIO)
                          for carpeta, _, nombres in os.walk(SITIO) for nombre in nombres)
        for nombre in archivos:
            with self.subTest(nombre), open(os.path.join(SITIO, nombre), encoding="utf-8") as f:
                self.assertIn("\n" + f.read() + "```\n", pagina)

    def test_every_servers_error_log_has_the_reason_of_a_failure(self):
        """With site.cfg moved away every action answers the status-500 page; the reason (the
        file that could not be read) is in the server's error log, whichever runs the
        programs: their standard error as CGI, the request's error stream as responders."""
        cfg = os.path.join(self.sitio.sitio, "cgi-bin", "site.cfg")
        motivo = cfg + ": no existe"
        for servidor in configuraciones(self.sitio):
            with self.subTest(servidor.nombre):
                self.sitio.reponer(servidor.usuario)
                os.rename(cfg, cfg + ".aparte")
                try:
                    servidor.iniciar()
                    try:
                        estado, _, cuerpo = pedir(servidor.puerto, "reservas", "cargo", "POST",
                                                  {"codigo": 40002}, "PDA1", None)
                    finally:
                        servidor.detener()
                finally:
                    os.rename(cfg + ".aparte", cfg)
                errores = servidor.errores()
                self.assertEqual(estado, 500, cuerpo[:300])
                self.assertIn(motivo, errores)

    def test_a_request_answers_while_slow_clients_hold_both_programs(self):
        """Under the FastCGI configurations, two clients per program that send the first bytes
        of a body and no more, and one that stops in the middle of its headers, do not keep a
        request to either program from its answer. Behind Apache's mod_proxy_fcgi, which passes
        a body on as it comes, the two hold both responders of a program until the responders'
        bound (DEPOSITO_PLAZO_PETICION, 2 seconds here) answers them 408; the other servers read
        a body whole before they pass it on. Every server reads a request's headers whole
        before it passes any of it on, so a client stalled there holds no responder."""
        archivos = ("lighttpd-fastcgi.conf", "apache-fcgid.conf", "apache-proxy-fcgi.conf",
                    "nginx-fastcgi.conf")
        for servidor in configuraciones(self.sitio):
            if servidor.archivo not in archivos:
                continue
            with self.subTest(servidor.nombre):
                servidor.cambios_de_arranque = [("LANG=C.UTF-8 spawn-fcgi",
                                                 "LANG=C.UTF-8 DEPOSITO_PLAZO_PETICION=2 "
                                                 "spawn-fcgi")]
                self.sitio.reponer(servidor.usuario)
                servidor.iniciar()
                lentos = []
                try:
                    for programa in ("reservas", "ingresos"):
                        lentos.append(cliente_lento(servidor.puerto, programa, "Cookie: "))
                        for _ in range(2):
                            lentos.append(cliente_lento(servidor.puerto, programa))
                    if servidor.archivo == "apache-proxy-fcgi.conf":
                        for socket_ruta in servidor.sockets:
                            esperar_ocupados(socket_ruta)
                    for programa, accion in (("reservas", "cargo"), ("ingresos", "cargo")):
                        estado, _, cuerpo = pedir(servidor.puerto, programa, accion, "POST",
                                                  {"codigo": 40002}, "PDA1", None)
                        self.assertEqual(estado, 200, cuerpo[:300] + servidor.errores().encode())
                finally:
                    for lento in lentos:
                        lento.close()
                    servidor.detener()

    def assertReferenciaCompleta(self, respuestas):
        """The first server's answers are the programs' real work, not errors alike."""
        por_accion = {(p[0], p[1], p[4]): r for p, r in zip(peticiones(), respuestas)}
        for clave in (("reservas", "resSalvoLineaPickeo", "PDA1"),
                      ("reservas", "borrar_pickeos", "PDA1"),
                      ("ingresos", "salvoLinea", "PDA1"), ("ingresos", "borro_linea", "PDA1")):
            estado, _, cuerpo = por_accion[clave]
            self.assertEqual(estado, 200, clave)
            self.assertIn(b'"codigo": 0\r\n', cuerpo, clave)
        self.assertIn(b'"documentos": [', por_accion[("ingresos", "cargoDocumentos", "PDA1")][2])
        estado, _, cuerpo = respuestas[-1]
        self.assertEqual(estado, 413)
        self.assertIn(b"Solicitud demasiado grande", cuerpo)


def main():
    faltan = [n for n, ruta in PROGRAMAS.items() if not os.path.exists(ruta)]
    if faltan:
        print(f"SKIP: not installed: {', '.join(faltan)}")
        sys.exit(77)
    if COMO_ROOT:
        try:
            pwd.getpwnam(USUARIO_PROPIO)
        except KeyError:
            subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                            "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin",
                            USUARIO_PROPIO], check=True)
        for usuario in (USUARIO, USUARIO_PROPIO):
            if subprocess.run(["runuser", "-u", usuario, "--", "test", "-x", BIN],
                              check=False).returncode != 0:
                print(f"note: {usuario} cannot reach {BIN}: a sanitized build's reports are lost")
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
