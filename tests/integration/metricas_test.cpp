// The request counts of both programs (/metricas): a known set of requests served by two
// FastCGI responders of one program on one socket and by CGI processes of both programs, all
// with one DIRTEMP, comes out exactly in one scrape; a lock not had counted as failed; who may
// scrape; and the kept connections found dead counted as reconnections. These tests run both modes
// themselves, so they run once.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <sstream>

#include "dataaccess/transaccion.h"
#include "programa_fixture.h"
#include "records/zq_bloqueo.h"

namespace {

namespace fs = std::filesystem;

// The FastCGI records of a request (id 1, responder role) up to its body, which is left for
// the caller to send; as a web server sends them.
std::string registroFastCgi(unsigned char tipo, const std::string& contenido) {
    std::string r = {1,
                     static_cast<char>(tipo),
                     0,
                     1,
                     static_cast<char>((contenido.size() >> 8) & 0xFF),
                     static_cast<char>(contenido.size() & 0xFF),
                     0,
                     0};
    return r + contenido;
}

std::string largoFastCgi(std::size_t largo) {
    if (largo < 128) {
        return std::string(1, static_cast<char>(largo));
    }
    return {static_cast<char>(((largo >> 24) & 0x7F) | 0x80), static_cast<char>(largo >> 16),
            static_cast<char>(largo >> 8), static_cast<char>(largo)};
}

std::string inicioDePeticion(const std::map<std::string, std::string>& variables) {
    std::string parametros;
    for (const auto& [nombre, valor] : variables) {
        parametros += largoFastCgi(nombre.size()) + largoFastCgi(valor.size()) + nombre + valor;
    }
    return registroFastCgi(1, std::string{0, 1, 0, 0, 0, 0, 0, 0}) +
           registroFastCgi(4, parametros) + registroFastCgi(4, "");
}

// A request whose body is sent in two steps: the responder that takes it waits for the rest
// and serves nothing else meanwhile.
class TPeticionRetenida {
  public:
    TPeticionRetenida(const fs::path& socket, std::map<std::string, std::string> variables,
                      const std::string& cuerpo)
        : cuerpo_(cuerpo) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un direccion{};
        direccion.sun_family = AF_UNIX;
        std::strncpy(direccion.sun_path, socket.c_str(), sizeof direccion.sun_path - 1);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion), 0);
        variables["CONTENT_LENGTH"] = std::to_string(cuerpo.size());
        escribir(inicioDePeticion(variables) + registroFastCgi(5, cuerpo_.substr(0, 1)));
    }
    ~TPeticionRetenida() { ::close(fd_); }
    TPeticionRetenida(const TPeticionRetenida&) = delete;
    TPeticionRetenida& operator=(const TPeticionRetenida&) = delete;

    // Sends the rest of the body and reads the answer until the responder ends the request.
    TRespuestaCgi terminar() {
        escribir(registroFastCgi(5, cuerpo_.substr(1)) + registroFastCgi(5, ""));
        TRespuestaCgi respuesta;
        for (;;) {
            std::string cabecera = leer(8);
            if (cabecera.size() < 8) {
                break;
            }
            const std::size_t largo = (static_cast<unsigned char>(cabecera[4]) << 8) |
                                      static_cast<unsigned char>(cabecera[5]);
            const std::string contenido = leer(largo);
            leer(static_cast<unsigned char>(cabecera[6]));
            if (cabecera[1] == 6) {
                respuesta.crudo += contenido;
            } else if (cabecera[1] == 3) {
                respuesta.codigoSalida = 0;
                break;
            }
        }
        leerRespuestaCgi(respuesta);
        return respuesta;
    }

  private:
    void escribir(const std::string& datos) {
        ASSERT_EQ(::write(fd_, datos.data(), datos.size()), static_cast<ssize_t>(datos.size()));
    }
    std::string leer(std::size_t largo) {
        std::string datos(largo, '\0');
        std::size_t leidos = 0;
        while (leidos < largo) {
            const ssize_t n = ::read(fd_, datos.data() + leidos, largo - leidos);
            if (n <= 0) {
                break;
            }
            leidos += static_cast<std::size_t>(n);
        }
        datos.resize(leidos);
        return datos;
    }

    int fd_ = -1;
    std::string cuerpo_;
};

// Two processes of one program serving one listening socket, as spawn-fcgi -F 2 starts them;
// stopped and reaped with the object.
class TDosRespondedores {
  public:
    TDosRespondedores(const fs::path& programa, fs::path socket,
                      const std::map<std::string, std::string>& entorno)
        : socket_(std::move(socket)) {
        const int escucha = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un direccion{};
        direccion.sun_family = AF_UNIX;
        std::strncpy(direccion.sun_path, socket_.c_str(), sizeof direccion.sun_path - 1);
        EXPECT_EQ(::bind(escucha, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion), 0);
        EXPECT_EQ(::listen(escucha, 16), 0);
        TEntornoExec envp(entorno);
        std::string ejecutable = programa.string();
        char* argv[] = {ejecutable.data(), nullptr};
        for (pid_t& pid : pids_) {
            pid = ::fork();
            if (pid == 0) {
                ::dup2(escucha, 0);
                const int nulo = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
                ::dup2(nulo, 1);
                ::execve(ejecutable.c_str(), argv, envp.datos());
                ::_exit(127);
            }
        }
        ::close(escucha);
    }
    ~TDosRespondedores() {
        for (const pid_t pid : pids_) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        std::error_code ec;
        fs::remove(socket_, ec);
    }
    TDosRespondedores(const TDosRespondedores&) = delete;
    TDosRespondedores& operator=(const TDosRespondedores&) = delete;

    const fs::path& socket() const { return socket_; }

  private:
    fs::path socket_;
    pid_t pids_[2] = {-1, -1};
};

class MetricasTest : public ::testing::Test {
  protected:
    // The database of `motor` for both programs, whose counts go to one folder.
    void preparar(MotorPrueba motor) {
        base_ = std::make_unique<TBaseDemo>(motor);
        comun_ = reservas_->carpeta() / "comun";
        fs::create_directories(comun_);
        siteCfg();
    }

    // site.cfg of both programs, with further lines `extra`; the warehouse database through
    // data source `alias` (the test's own when empty).
    void siteCfg(const std::string& extra = "", const std::string& alias = "") {
        for (auto* programa : {&reservas_, &ingresos_}) {
            (*programa)->escribirSiteCfg(
                "DBALIASDEPOSITO=" + (alias.empty() ? base_->dsn() : alias) +
                "\r\nDBALIAS=" + base_->dsn() + "\r\nDIRTEMP=" + comun_.string() + "\r\n" + extra);
        }
    }

    std::map<std::string, std::string> variables(TCarpetaPrograma& programa,
                                                 const TPeticion& peticion) {
        auto v = variablesDePeticion(programa, peticion);
        v["REMOTE_ADDR"] = "127.0.0.1";
        return v;
    }

    TRespuestaCgi cgi(TCarpetaPrograma& programa, const TPeticion& peticion) {
        auto entorno = TBaseDemo::entornoOdbc();
        const auto v = variables(programa, peticion);
        entorno.insert(v.begin(), v.end());
        return ejecutarCgi(programa.programa(), entorno, peticion.cuerpo);
    }

    // /metricas of `programa` as CGI, from `direccion`.
    TRespuestaCgi metricas(TCarpetaPrograma& programa, const std::string& direccion) {
        auto entorno = TBaseDemo::entornoOdbc();
        auto v = variables(programa, {.metodo = "GET", .ruta = "/metricas"});
        v["REMOTE_ADDR"] = direccion;
        entorno.insert(v.begin(), v.end());
        return ejecutarCgi(programa.programa(), entorno);
    }

    std::unique_ptr<TBaseDemo> base_;
    std::unique_ptr<TCarpetaPrograma> reservas_ = std::make_unique<TCarpetaPrograma>("reservas");
    std::unique_ptr<TCarpetaPrograma> ingresos_ = std::make_unique<TCarpetaPrograma>("ingresos");
    fs::path comun_;
};

// The lines of `texto` that begin with `prefijo`.
std::set<std::string> lineasDe(const std::string& texto, const std::string& prefijo) {
    std::set<std::string> lineas;
    std::istringstream entrada(texto);
    for (std::string linea; std::getline(entrada, linea);) {
        if (linea.starts_with(prefijo)) {
            lineas.insert(linea);
        }
    }
    return lineas;
}

std::string peticiones(const std::string& programa, const std::string& accion, int estado,
                       int codigo, int cuenta) {
    return "deposito_peticiones_total{programa=\"" + programa + "\",accion=\"" + accion +
           "\",estado=\"" + std::to_string(estado) + "\",codigo=\"" + std::to_string(codigo) +
           "\"} " + std::to_string(cuenta);
}

TEST_F(MetricasTest, RequestsOfTwoRespondersOnOneSocketAndOfCgiAreCountedExactly) {
    preparar(MotorPrueba::SQLite);
    const TPeticion caja{.ruta = "/doy_cajas", .cuerpo = "codigo=40002", .dispositivo = "PDA1"};
    const TPeticion sinCookie{.ruta = "/doy_cajas", .cuerpo = "codigo=40002"};
    const TPeticion pickeo{
        .ruta = "/resSalvoLineaPickeo",
        .cuerpo =
            "codigo=40002&articuloCodigo=1026&cantidad=1&caja=CARRO-01&ubicacion=C-07&"
            "cliente=1",
        .dispositivo = "PDA1"};
    {
        TDosRespondedores respondedores(reservas_->programa(), reservas_->carpeta() / "fcgi.sock",
                                        TBaseDemo::entornoOdbc());
        // The first connection is the first one accepted: the process that takes it waits for
        // the rest of its body, so the other process serves every request until it is sent.
        TPeticionRetenida retenida(respondedores.socket(), variables(*reservas_, caja),
                                   caja.cuerpo);
        const auto enviar = [&](const TPeticion& peticion) {
            TConexionFastCgi conexion(respondedores.socket());
            auto v = variables(*reservas_, peticion);
            v["CONTENT_LENGTH"] = std::to_string(peticion.cuerpo.size());
            v["REQUEST_METHOD"] = "POST";
            return conexion.pedir(v, peticion.cuerpo, false);
        };
        for (int i = 0; i < 3; ++i) {
            const auto r = enviar(caja);
            EXPECT_NE(r.cuerpo.find("\"codigo\": 0\r\n"), std::string::npos) << r.crudo;
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_NE(enviar(sinCookie).cuerpo.find("\"codigo\": 401\r\n"), std::string::npos);
        }
        const auto guardado = enviar(pickeo);
        EXPECT_NE(guardado.cuerpo.find("\"codigo\": 0\r\n"), std::string::npos) << guardado.crudo;
        const auto ultima = retenida.terminar();
        EXPECT_EQ(ultima.status, 200) << ultima.crudo;
        EXPECT_NE(ultima.cuerpo.find("\"codigo\": 0\r\n"), std::string::npos) << ultima.crudo;
    }
    for (int i = 0; i < 2; ++i) {
        cgi(*ingresos_, {.metodo = "GET", .ruta = "/cargoDocumentos", .dispositivo = "PDA1"});
    }
    cgi(*ingresos_, {.metodo = "GET", .ruta = "/cargoDocumentos"});
    cgi(*ingresos_, {.metodo = "GET", .ruta = "/nada"});

    const auto r = metricas(*ingresos_, "127.0.0.1");
    ASSERT_EQ(r.status, 200) << r.crudo;
    EXPECT_EQ(r.contentType, "text/plain; version=0.0.4");
    const std::set<std::string> esperadas = {
        peticiones("ingresos", "cargoDocumentos", 200, 0, 2),
        peticiones("ingresos", "cargoDocumentos", 200, 401, 1),
        peticiones("ingresos", "default", 200, 0, 1),
        peticiones("reservas", "doy_cajas", 200, 0, 4),
        peticiones("reservas", "doy_cajas", 200, 401, 2),
        peticiones("reservas", "resSalvoLineaPickeo", 200, 0, 1),
    };
    EXPECT_EQ(lineasDe(r.cuerpo, "deposito_peticiones_total{"), esperadas) << r.cuerpo;
    const std::set<std::string> otras = {
        "deposito_peticion_segundos_count{programa=\"reservas\",accion=\"doy_cajas\"} 6",
        "deposito_peticion_segundos_bucket{programa=\"reservas\",accion=\"doy_cajas\","
        "le=\"+Inf\"} 6",
        "deposito_espera_bloqueo_segundos_count{programa=\"reservas\"} 1",
        "deposito_espera_bloqueo_segundos_count{programa=\"ingresos\"} 0",
        "deposito_bloqueos_fallidos_total{programa=\"reservas\"} 0",
        "deposito_reconexiones_total{programa=\"reservas\"} 0",
        "deposito_peticiones_sin_lugar_total{programa=\"reservas\"} 0",
    };
    for (const std::string& linea : otras) {
        EXPECT_NE(r.cuerpo.find(linea + "\n"), std::string::npos) << linea << "\n" << r.cuerpo;
    }
    for (const char* tipo : {"counter", "histogram"}) {
        EXPECT_NE(r.cuerpo.find(std::string(" ") + tipo + "\n"), std::string::npos);
    }
}

// A lock not had, on each engine: each takes a document's lock its own way (records/zq_bloqueo.h).
class MetricasBloqueoTest : public MetricasTest,
                            public ::testing::WithParamInterface<MotorPrueba> {};

TEST_P(MetricasBloqueoTest, ASaveThatDoesNotGetItsLockCountsAsAFailedLock) {
    SALTAR_SIN_SERVIDOR(GetParam());
    preparar(GetParam());
    // On SQLite the data source's busy wait bounds the wait for the write lock too.
    siteCfg("ESPERABLOQUEO=1\r\n", base_->fuenteConEspera(1000));
    const TPeticion pickeo{
        .ruta = "/resSalvoLineaPickeo",
        .cuerpo =
            "codigo=40002&articuloCodigo=1026&cantidad=1&caja=CARRO-01&ubicacion=C-07&"
            "cliente=1",
        .dispositivo = "PDA1"};
    DBConn otra;
    TDBParameters parametros;
    parametros.Alias = base_->dsn();
    ASSERT_TRUE(otra.Connect(parametros, "")) << otra.ultimoError();
    TVelQuery q(otra, true);
    if (GetParam() == MotorPrueba::MariaDB) {
        // The lock row committed first, as every unit of the programs has it.
        crearFilaBloqueo(q, numeroDe(TTipoOperacion::Reserva), 40002);
    }
    {
        // The document's lock as the programs take it, held by another connection.
        TTransaccion retenida(otra, 5);
        bloquearDocumento(q, retenida, TTipoOperacion::Reserva, 40002);
        const auto r = cgi(*reservas_, pickeo);
        EXPECT_NE(r.cuerpo.find("\"codigo\": 400\r\n"), std::string::npos) << r.crudo;
    }
    const auto r = cgi(*reservas_, pickeo);
    EXPECT_NE(r.cuerpo.find("\"codigo\": 0\r\n"), std::string::npos) << r.crudo;
    const auto m = metricas(*reservas_, "127.0.0.1");
    for (const std::string& linea :
         {peticiones("reservas", "resSalvoLineaPickeo", 200, 400, 1),
          peticiones("reservas", "resSalvoLineaPickeo", 200, 0, 1),
          std::string("deposito_bloqueos_fallidos_total{programa=\"reservas\"} 1"),
          std::string("deposito_espera_bloqueo_segundos_count{programa=\"reservas\"} 1")}) {
        EXPECT_NE(m.cuerpo.find(linea + "\n"), std::string::npos) << linea << "\n" << m.cuerpo;
    }
}

PROBAR_EN_MOTORES(MetricasBloqueoTest);

TEST_F(MetricasTest, OnlyTheAddressesTheSiteListsMayScrape) {
    struct Caso {
        std::string ajuste;  // METRICASDESDE; none when empty
        std::string direccion;
        int estado;
    };
    const Caso casos[] = {
        {"", "127.0.0.1", 200},
        {"", "::1", 200},
        {"", "192.0.2.7", 403},
        {"", "", 403},
        {"192.0.2.7, 192.0.2.8", "192.0.2.8", 200},
        {"192.0.2.7, 192.0.2.8", "127.0.0.1", 403},
        {"*", "198.51.100.1", 200},
    };
    preparar(MotorPrueba::SQLite);
    int rechazadas = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.ajuste + " / " + caso.direccion);
        siteCfg(caso.ajuste.empty() ? "" : "METRICASDESDE=" + caso.ajuste + "\r\n");
        const auto r = metricas(*reservas_, caso.direccion);
        EXPECT_EQ(r.status, caso.estado) << r.crudo;
        EXPECT_EQ(r.cuerpo.find("deposito_") != std::string::npos, caso.estado == 200);
        rechazadas += caso.estado == 403 ? 1 : 0;
    }
    // Each scrape is counted after its answer: the refused ones show in the next.
    siteCfg();
    const auto r = metricas(*reservas_, "127.0.0.1");
    EXPECT_NE(r.cuerpo.find(peticiones("reservas", "metricas", 403, 0, rechazadas) + "\n"),
              std::string::npos)
        << r.cuerpo;
}

TEST_F(MetricasTest, AResponderCountsKeptConnectionsFoundDeadAndAFileRemovedUnderIt) {
    SALTAR_SIN_SERVIDOR(MotorPrueba::PostgreSQL);
    preparar(MotorPrueba::PostgreSQL);
    auto& respondedor = reservas_->respondedor(TBaseDemo::entornoOdbc());
    const TPeticion caja{.ruta = "/doy_cajas", .cuerpo = "codigo=40002", .dispositivo = "PDA1"};
    const auto pedir = [&] {
        const auto r = respondedor.pedir(variables(*reservas_, caja), caja.cuerpo);
        EXPECT_NE(r.cuerpo.find("\"codigo\": 0\r\n"), std::string::npos) << r.crudo;
    };
    pedir();
    // Both kept connections (warehouse and configuration) are ended by the server.
    base_->ejecutar(
        "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = "
        "current_database() AND pid <> pg_backend_pid();");
    pedir();
    pedir();
    const auto r = metricas(*reservas_, "127.0.0.1");
    EXPECT_NE(r.cuerpo.find("deposito_reconexiones_total{programa=\"reservas\"} 2\n"),
              std::string::npos)
        << r.cuerpo;
    EXPECT_NE(r.cuerpo.find(peticiones("reservas", "doy_cajas", 200, 0, 3) + "\n"),
              std::string::npos)
        << r.cuerpo;
    // DIRTEMP emptied under the running responder: it counts into a new file from then on.
    for (const auto& archivo : fs::directory_iterator(comun_)) {
        if (archivo.path().filename().string().starts_with("metricas-")) {
            fs::remove(archivo.path());
        }
    }
    pedir();
    const auto despues = metricas(*reservas_, "127.0.0.1");
    EXPECT_EQ(lineasDe(despues.cuerpo, "deposito_peticiones_total{"),
              std::set<std::string>{peticiones("reservas", "doy_cajas", 200, 0, 1)})
        << despues.cuerpo;
}

}  // namespace
