#pragma once

// The fixture of the programs' integration tests: each test gets a demo
// database of its own on each engine of the demo, a copy of the built program
// with a site.cfg naming it, and helpers to add rows of its own, send requests
// as a web server does and look at the database afterwards. Each program's
// fixture names the program and the device of its requests, and adds the rows
// of its own tables (reservas_fixture.h, ingresos_fixture.h). Tests use codes
// of their own beside the demo's: client 9 "Cliente Prueba", device PDA9
// (codigo 9), articles from 9001.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/formato_numeros.h"
#include "support/base_demo.h"
#include "support/cgi.h"
#include "support/fastcgi_cliente.h"
#include "support/log_respuesta.h"

// SQL text of test rows of the tables both programs use, to be run together
// with ProgramaTest::sql.
namespace filas_comunes {

// The values of one row joined by commas: texts as SQL literals, numbers as
// the programs write them.
template <typename... T>
std::string valores(const T&... valor) {
    std::string salida;
    const auto agregar = [&salida](const auto& v) {
        if (!salida.empty()) {
            salida += ',';
        }
        if constexpr (std::is_convertible_v<decltype(v), std::string>) {
            salida += literalSql(v);
        } else if constexpr (std::is_floating_point_v<std::decay_t<decltype(v)>>) {
            salida += formatoGeneral(v);
        } else {
            salida += std::to_string(v);
        }
    };
    (agregar(valor), ...);
    return salida;
}

// An INSERT of `fila` (see valores) into `columnas` of `tabla`.
std::string insertar(const std::string& tabla, const std::string& columnas,
                     const std::string& fila);

std::string cliente(int codigo, const std::string& nombre);
std::string dispositivo(int codigo, const std::string& nombre);
std::string articulo(int codigo, const std::string& codCli, const std::string& nombre,
                     const std::string& barcode = "",
                     const std::string& cliente = "Cliente Prueba");
// Assigns a document to a device for one kind of work (1 receiving, 2
// picking, 3 outgoing).
std::string asignar(int documento, int dispositivo, int tipoOperativa);

// The limits of a client's counters row: lines of a receiving document,
// entries of a reservation, of an outgoing document.
struct TLimites {
    int ingresos = 0;
    int reservas = 0;
    int salidas = 0;
};
// The per-client counters table (made when missing) with a row for `cliente`.
std::string limitesCliente(const std::string& cliente, TLimites limites);

}  // namespace filas_comunes

// One request of a device, as a web server passes it to a program.
struct TPeticion {
    std::string metodo = "POST";
    std::string ruta{};           // PATH_INFO
    std::string cuerpo{};         // the form fields of a POST
    std::string query{};          // QUERY_STRING
    std::string dispositivo{};    // the device cookie; none when empty
    std::string cookies{};        // the whole Cookie header, in place of `dispositivo`
    std::string tipoContenido{};  // CONTENT_TYPE of a POST; the form type when empty
    // CONTENT_LENGTH when it is not the body's length (a body cut short); the body's otherwise.
    std::optional<std::size_t> largoDeclarado{};
    // Other variables of the request: a browser's headers (HTTP_ORIGIN, HTTP_HOST), HTTPS.
    std::map<std::string, std::string> otras{};
};

// How the tests run the programs: a process per request, as a CGI host starts them, or each
// program copy as one FastCGI responder that serves every request the test sends it.
enum class TModoPrograma { Cgi, FastCgi };
// FastCgi when the environment variable DEPOSITO_MODO_PROGRAMAS is "fastcgi"; Cgi otherwise.
TModoPrograma modoDeLaCorrida();

// Runs the program of `programa` for `peticion` with the ODBC environment of the run, or with
// `entornoOdbc` when given: in FastCGI mode that environment is the responder's process
// environment (a responder started with another one is replaced) and the request's variables
// go with the request. When DEPOSITO_RESPUESTAS names a folder, the answer is also written to
// <folder>/<cgi|fastcgi>/<suite>.<test>/<n>, n counting the test's requests from 1, with what
// differs from one run to the next blanked: the times of the log member, the program's and the
// ODBC settings' temporary folders, this process's id in the demo databases' names, the random
// number of a connection's name on the status-500 page.
// The variables a web server gives the program of `programa` for `peticion` (the request
// level: method, path, query, content type, cookies, script and server names); CONTENT_LENGTH
// only when `peticion` declares a length of its own, otherwise left to the sender.
std::map<std::string, std::string> variablesDePeticion(const TCarpetaPrograma& programa,
                                                       const TPeticion& peticion);

TRespuestaCgi pedirPrograma(TCarpetaPrograma& programa, const TPeticion& peticion,
                            const std::map<std::string, std::string>& entornoOdbc = {},
                            TModoPrograma modo = modoDeLaCorrida());

class ProgramaTest : public ::testing::TestWithParam<MotorPrueba> {
  protected:
    // `programa`: the built program the tests run; `dispositivo`: the device
    // cookie of a request that names none.
    ProgramaTest(std::string programa, std::string dispositivo);

    void SetUp() override;
    void TearDown() override;

    // SQL text of the rows a test group adds to the demo database; SetUp runs it.
    virtual std::string filasDePrueba() const { return ""; }

    const TBaseDemo& base() const { return *base_; }
    // The data source of the test's database.
    const std::string& dsn() const { return base_->dsn(); }
    bool esPostgres() const { return GetParam() == MotorPrueba::PostgreSQL; }
    bool esSqlite() const { return GetParam() == MotorPrueba::SQLite; }

    // Rewrites site.cfg: the warehouse database through data source `alias`
    // (the test's database when empty), the configuration database, DIRTEMP,
    // and further lines `extra` ("CARGARPACKING=S\r\n").
    void siteCfg(const std::string& extra = "", const std::string& alias = "");

    // Runs SQL text (several statements) on the test's database.
    void sql(const std::string& texto) const { base_->ejecutar(texto); }

    // Sends a POST request to `ruta` with the form fields `cuerpo` in the
    // body, the query string `query` and the device cookie `dispositivo` (the
    // fixture's device when not given, none when empty).
    TRespuestaCgi pedir(const std::string& ruta, const std::string& cuerpo,
                        const std::optional<std::string>& dispositivo = std::nullopt,
                        const std::string& query = "");
    // Sends `peticion` as it is: its cookie header and content type included.
    TRespuestaCgi enviar(const TPeticion& peticion) {
        return pedirPrograma(*programa_, peticion, entornoOdbc_, modo_);
    }
    // The ODBC variables of the requests from now on (e.g. TTrazaOdbc::entorno()); the run's
    // when empty.
    void usarEntornoOdbc(std::map<std::string, std::string> entorno) {
        entornoOdbc_ = std::move(entorno);
    }
    // Sends a GET request to `ruta` with the fields in the query string.
    TRespuestaCgi consultar(const std::string& ruta, const std::string& query,
                            const std::optional<std::string>& dispositivo = std::nullopt);

    // The rows of a query, each row's columns as text joined by "|".
    std::vector<std::string> filas(const std::string& consulta) { return base_->filas(consulta); }
    // The first column of the first row; "" without rows.
    std::string valor(const std::string& consulta) { return base_->valor(consulta); }

    // Makes every `evento` ("INSERT", "UPDATE" or "DELETE") of a row of
    // `tabla` that satisfies `condicion` fail; the condition names the new
    // row's columns as NEW.column (OLD.column for DELETE). quitarFallas()
    // removes them all.
    void hacerFallar(const std::string& tabla, const std::string& evento,
                     const std::string& condicion) {
        base_->hacerFallar(tabla, evento, condicion);
    }
    void quitarFallas() { base_->quitarFallas(); }

    // How this test's requests run the program from now on (the run's mode until then).
    void usarModo(TModoPrograma modo) { modo_ = modo; }
    // The process id of the program's FastCGI responder while it runs; 0 otherwise.
    pid_t pidRespondedor() const { return programa_->pidRespondedor(); }
    // The program's FastCGI responder for the requests from now on (started when none runs).
    TRespondedorFastCgi& respondedor();
    // The program copy the requests run.
    const TCarpetaPrograma& carpetaPrograma() const { return *programa_; }

    // The folder of the program's request log and diagnostic copies.
    std::filesystem::path dirTemp() const { return programa_->carpeta() / "tmp"; }

  private:
    std::string nombrePrograma_;
    std::string dispositivo_;
    std::unique_ptr<TBaseDemo> base_;
    std::unique_ptr<TCarpetaPrograma> programa_;
    std::map<std::string, std::string> entornoOdbc_;
    TModoPrograma modo_ = modoDeLaCorrida();
};

// The error members of an answer as errorAJson writes them, after a comma
// unless `conComa` is false; "detener" is true for every error.
std::string erroresJson(int codigo, const std::string& detalle,
                        const std::string& redireccionar = "", bool conComa = true);
// The error members of an answer without error.
std::string sinError(bool conComa = true);

// Today's local date as eight digits, as movements and device operations record it.
std::string hoy();
