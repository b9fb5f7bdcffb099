// The floor of a request: the least that any action of either program must do, so that the
// benchmark suite (scripts/bench.sh) can show each action as a ratio to it. It reads the site.cfg
// beside its real file as the programs do, uses the warehouse and the configuration data sources
// through the same ODBC layer, runs one trivial statement and answers a short JSON document.
// Nothing else: no request fields, no log, no engine lookup.
//
// Like the programs, the same executable serves one CGI request and ends, or, started as a
// FastCGI responder, serves requests until its socket closes. As a CGI program it opens both data
// sources at every request; as a responder it opens them at the first request and keeps them
// without checking them first, as the programs do: when its statement finds a kept session gone,
// it opens both again and runs the request once more.
//
// A failure answers status 500 with the reason (and, as a CGI program, exits 1), so that a
// benchmark never times a floor that did less than it should.

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "dataaccess/odbc.h"
#include "frame/configuracion_sitio.h"
#include "frame/fastcgi.h"
#include "frame/registro.h"

namespace {

// Seconds to open each connection and to run the statement: the programs' defaults.
constexpr int kEsperaConexion = 10;
constexpr int kEsperaSentencia = 30;

// The connection string of the data source named by setting `clave`, with the site's user and
// password when set, as the programs connect (the settings hold plain names: no value needs braces
// here).
std::string cadenaDeFuente(const TConfiguracionSitio& sitio, const std::string& clave) {
    const std::string alias = sitio.valor(clave).value_or("");
    if (alias.empty()) {
        throw std::runtime_error("site.cfg names no " + clave);
    }
    std::string cadena = "DSN=" + alias + ";";
    if (const std::string usuario = sitio.valor("DBUSUARIO").value_or(""); !usuario.empty()) {
        cadena += "UID=" + usuario + ";";
    }
    if (const std::string contrasena = sitio.valor("DBPASSWORD").value_or("");
        !contrasena.empty()) {
        cadena += "PWD=" + contrasena + ";";
    }
    return cadena;
}

// The value of a statement that gives one row of one column.
std::string valorUnico(const std::shared_ptr<TOdbcConexion>& conexion, const std::string& sql) {
    TOdbcSentencia sentencia(conexion);
    sentencia.ejecutar(sql);
    std::string valor;
    if (!sentencia.siguiente() || !sentencia.leerTexto(1, valor)) {
        throw std::runtime_error("no value from: " + sql);
    }
    return valor;
}

// One data source's connection, kept from one request to the next while its connection string
// stays the same and its session is not found gone: the programs' rule for their kept
// connections, on the bare ODBC layer the floor works on.
class TFuenteGuardada {
  public:
    // The open connection for `cadena`: the kept one, unchecked, else a new one.
    const std::shared_ptr<TOdbcConexion>& conexion(const std::shared_ptr<TOdbcEntorno>& entorno,
                                                   const std::string& cadena) {
        if (FConexion && cadena != FCadena) {
            FConexion.reset();
        }
        if (!FConexion) {
            auto nueva = std::make_shared<TOdbcConexion>(entorno);
            nueva->abrir(cadena, kEsperaConexion);
            nueva->esperaSentencia(kEsperaSentencia);
            FConexion = std::move(nueva);
            FCadena = cadena;
        }
        return FConexion;
    }

    // Drops the kept connection: the next request opens a new one.
    void olvidar() { FConexion.reset(); }

  private:
    std::shared_ptr<TOdbcConexion> FConexion;
    std::string FCadena;
};

// What one floor process keeps between requests: the ODBC environment and both connections (a
// CGI process makes them for its only request).
struct TPiso {
    std::shared_ptr<TOdbcEntorno> entorno;
    TFuenteGuardada deposito;
    TFuenteGuardada configuracion;
};

// One request: site.cfg read again, both data sources ready, `SELECT 1`, the short answer.
// Returns false, with the status-500 page written, on any failure.
bool atender(TPiso& piso, std::ostream& respuesta) {
    try {
        TConfiguracionSitio sitio;
        if (!sitio.cargar(directorioPrograma() + "site.cfg")) {
            throw std::runtime_error("cannot read site.cfg");
        }
        if (!piso.entorno) {
            piso.entorno = std::make_shared<TOdbcEntorno>();
        }
        std::string valor;
        for (int intento = 1;; ++intento) {
            const auto& deposito =
                piso.deposito.conexion(piso.entorno, cadenaDeFuente(sitio, "DBALIASDEPOSITO"));
            piso.configuracion.conexion(piso.entorno, cadenaDeFuente(sitio, "DBALIAS"));
            try {
                valor = valorUnico(deposito, "SELECT 1");
                break;
            } catch (const DBError& e) {
                if (intento > 1 || !esConexionCaida(e)) {
                    throw;
                }
                piso.deposito.olvidar();
                piso.configuracion.olvidar();
            }
        }
        respuesta << "Content-Type: application/json\r\n\r\n{ \"codigo\": 0\r\n,\"valor\": "
                  << valor << "\r\n}\r\n";
        return true;
    } catch (const std::exception& e) {
        respuesta << "Status: 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\n"
                  << e.what() << "\r\n";
        return false;
    }
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    TPiso piso;
    if (esRespondedorFastCgi()) {
        return servirFastCgi([&piso](const TEntornoCgi&, std::istream&, std::ostream& respuesta) {
            atender(piso, respuesta);
        });
    }
    const bool hecho = atender(piso, std::cout);
    std::cout.flush();
    return hecho && std::cout ? 0 : 1;
}
