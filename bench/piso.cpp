// The floor of a request: the least that any action of either program must do, so that the
// benchmark suite (scripts/bench.sh) can show each action as a ratio to it. It starts, reads the
// site.cfg beside its real file as the programs do, opens the warehouse and the configuration
// data sources through the same ODBC layer, runs one trivial statement and answers a short JSON
// document as a CGI program. Nothing else: no request fields, no log, no engine lookup.
//
// A failure answers status 500 with the reason and exits 1, so that a benchmark never times a
// floor that did less than it should.

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "dataaccess/odbc.h"
#include "frame/configuracion_sitio.h"
#include "frame/registro.h"

namespace {

// Seconds to open each connection and to run the statement: the programs' defaults.
constexpr int kEsperaConexion = 10;
constexpr int kEsperaSentencia = 30;

// Opens the data source named by setting `clave`, with the site's user and password when set, as
// the programs connect (the settings hold plain names: no value needs braces here).
std::shared_ptr<TOdbcConexion> abrirFuente(const std::shared_ptr<TOdbcEntorno>& entorno,
                                           const TConfiguracionSitio& sitio,
                                           const std::string& clave) {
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
    auto conexion = std::make_shared<TOdbcConexion>(entorno);
    conexion->abrir(cadena, kEsperaConexion);
    conexion->esperaSentencia(kEsperaSentencia);
    return conexion;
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

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    try {
        TConfiguracionSitio sitio;
        if (!sitio.cargar(directorioPrograma() + "site.cfg")) {
            throw std::runtime_error("cannot read site.cfg");
        }
        auto entorno = std::make_shared<TOdbcEntorno>();
        const auto deposito = abrirFuente(entorno, sitio, "DBALIASDEPOSITO");
        const auto configuracion = abrirFuente(entorno, sitio, "DBALIAS");
        const std::string valor = valorUnico(deposito, "SELECT 1");
        std::cout << "Content-Type: application/json\r\n\r\n{ \"codigo\": 0\r\n,\"valor\": "
                  << valor << "\r\n}\r\n";
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const std::exception& e) {
        std::cout << "Status: 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\n"
                  << e.what() << "\r\n";
        return 1;
    }
}
