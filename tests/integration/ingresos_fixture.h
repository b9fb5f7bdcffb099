#pragma once

// The fixture of the receiving program's integration tests: each test gets a
// demo database of its own on SQLite or PostgreSQL, a copy of the built
// `ingresos` with a site.cfg naming it, and helpers to add rows, send requests
// as a web server does and look at the database afterwards. Tests use codes
// of their own beside the demo's: client 9 "Cliente Prueba", device PDA9
// (codigo 9), receiving documents from 9101, articles from 9001.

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

// SQL text of test rows, to be run together with IngresosTest::sql.
namespace filas_ingreso {

std::string cliente(int codigo, const std::string& nombre);
std::string dispositivo(int codigo, const std::string& nombre);
std::string articulo(int codigo, const std::string& codCli, const std::string& nombre,
                     const std::string& barcode = "",
                     const std::string& cliente = "Cliente Prueba");
// A receiving document of BELKO063A.
std::string documento(int codigo, const std::string& cliente = "Cliente Prueba",
                      const std::string& referencia = "REF");
std::string asignar(int documento, int dispositivo, int tipoOperativa = 1);
std::string cabezal(int documento, int estado);
std::string packing(int documento, int articulo, int prioridad, double cantidad);
// A received line of ZQM00003.
std::string linea(int documento, int orden, int estado, int articulo, const std::string& caja,
                  double cantidad, const std::string& dispositivo = "PDA9", int categoria = 0);
std::string categoria(int codigo, const std::string& nombre, const std::string& barcode);
std::string ubicacion(int codigo, const std::string& barcode);
// The per-client counters table with a receiving line limit for `cliente`.
std::string limite(const std::string& cliente, int cantidad);

}  // namespace filas_ingreso

class IngresosTest : public ::testing::TestWithParam<MotorPrueba> {
  protected:
    void SetUp() override;
    void TearDown() override;

    // SQL text of the rows a test group adds to the demo database; SetUp runs it.
    virtual std::string filasDePrueba() const { return ""; }

    bool esPostgres() const { return GetParam() == MotorPrueba::PostgreSQL; }
    // The data source of the test's database.
    const std::string& dsn() const { return base_->dsn(); }

    // Rewrites site.cfg; `extra` holds further lines ("CARGARPACKING=S\r\n").
    void siteCfg(const std::string& extra = "", const std::string& alias = "");

    // Runs SQL text (several statements) on the test's database.
    void sql(const std::string& texto) const { base_->ejecutar(texto); }

    // Sends a request to `ruta` with the form fields `cuerpo` in the body and
    // the device cookie (none when `dispositivo` is empty).
    TRespuestaCgi pedir(const std::string& ruta, const std::string& cuerpo,
                        const std::string& dispositivo = "PDA9");
    // The same with the fields in the query string.
    TRespuestaCgi consultar(const std::string& ruta, const std::string& query,
                            const std::string& dispositivo = "PDA9");

    // The rows of a query, each row's columns as text joined by "|".
    std::vector<std::string> filas(const std::string& consulta);
    // The first column of the first row; "" without rows.
    std::string valor(const std::string& consulta);

    // Makes every `evento` (INSERT, UPDATE or DELETE) of `tabla` fail when
    // `condicion` holds (new rows written NEW.column, deleted ones OLD.column).
    void hacerFallar(const std::string& tabla, const std::string& evento,
                     const std::string& condicion);

    // The folder of log.txt and s.txt.
    std::filesystem::path dirTemp() const { return programa_->carpeta() / "tmp"; }

  private:
    std::unique_ptr<TBaseDemo> base_;
    std::unique_ptr<TCarpetaPrograma> programa_;
};

// The error members as errorAJson writes them, with the leading comma or not.
std::string erroresIngreso(int codigo, const std::string& detalle,
                           const std::string& redireccionar = "", bool conComa = true);
// The error members of an answer without error.
std::string sinErrorIngreso(bool conComa = true);
