#pragma once

// The fixture of the picking program's integration tests: each test gets a
// demo database of its own on SQLite or PostgreSQL, a copy of the built
// `reservas` with a site.cfg naming it, and helpers to add rows of its own,
// send requests as a web server does and look at the database afterwards.
// Tests use codes of their own (reservations from 90001, articles from 9001,
// client 9 "Cliente Prueba", device PDA9) beside the demo's PDA1 and PDA2.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/DBobj.h"
#include "dataaccess/VelQuery.h"
#include "support/base_demo.h"
#include "support/cgi.h"
#include "support/log_respuesta.h"

// SQL text of fixture rows, to be run at once with ReservasTest::sql.
namespace datos {

std::string cliente(int codigo, const std::string& nombre);
std::string dispositivo(int codigo, const std::string& nombre);
std::string articulo(int codigo, const std::string& codCli, const std::string& nombre,
                     const std::string& barcode = "",
                     const std::string& cliente = "Cliente Prueba");
// A document of BELKO085 (tipo 1 reservation, 0 outgoing document).
std::string documento(int codigo, const std::string& refcli, int cliente = 9, int tipo = 1,
                      int confirmada = 0);
// A line of `reserva` taking `cantidad` of `articulo` through breakdown line
// (reserva, orden).
std::string linea(int reserva, int orden, int articulo, double cantidad, int salida = 0,
                  int movimiento = 1, int ano = 2024);
std::string asignar(int documento, int dispositivo, int tipoOperativa);
std::string estado(int reserva, int estado);
std::string etiqueta(int reserva, const std::string& destinatario, const std::string& dir1,
                     const std::string& dir2);
// A stock movement of the ledger; `codigo` must be unique in the test.
std::string stock(int codigo, int articulo, const std::string& ubicacion, double cantidad,
                  int tipo = 1);
std::string pickeo(int reserva, int orden, int estado, int articulo, const std::string& caja,
                   double cantidad, const std::string& dispositivo,
                   const std::string& ubicacion = "");
std::string categoria(int articulo, int categoria);
// The per-client counters table with a reservation limit for `cliente`.
std::string limiteCliente(const std::string& cliente, int limite);

}  // namespace datos

class ReservasTest : public ::testing::TestWithParam<MotorPrueba> {
  protected:
    void SetUp() override;
    void TearDown() override;

    const TBaseDemo& base() const { return *base_; }
    bool esPostgres() const { return GetParam() == MotorPrueba::PostgreSQL; }

    // Runs SQL text (several statements) on the test's database.
    void sql(const std::string& texto) const { base_->ejecutar(texto); }

    // Sends a request to `ruta` with the form body `cuerpo`, the query string
    // `query` and the device cookie (none when `dispositivo` is empty).
    TRespuestaCgi pedir(const std::string& ruta, const std::string& cuerpo,
                        const std::string& dispositivo = "PDA1", const std::string& query = "");

    // The rows of a query, each row's columns as text joined by "|".
    std::vector<std::string> filas(const std::string& consulta);
    // The first column of the first row; "" without rows.
    std::string valor(const std::string& consulta);

    // Makes every `evento` ("INSERT", "UPDATE" or "DELETE") of a row of `tabla`
    // that satisfies `condicion` fail; the condition names the new row's
    // columns as NEW.column (OLD.column for DELETE).
    void hacerFallar(const std::string& tabla, const std::string& evento,
                     const std::string& condicion);

    // The folder of log.txt and json.txt of the program.
    std::filesystem::path dirTemp() const { return programa_->carpeta() / "tmp"; }

    std::unique_ptr<TBaseDemo> base_;
    std::unique_ptr<TCarpetaPrograma> programa_;
};

// The error members of an answer, as errorAJson writes them after a comma.
std::string erroresJson(int codigo, const std::string& detalle, bool detener,
                        const std::string& redireccionar);
std::string sinError();

// Today's local date as eight digits, as movements and device operations record it.
std::string hoy();
