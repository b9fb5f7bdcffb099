#pragma once

// The receiving program's integration tests: the program `ingresos`, requests
// from the test's device PDA9, and rows of the receiving tables. Tests use
// receiving documents from 9101 beside the demo's.

#include <string>

#include "programa_fixture.h"

// SQL text of test rows, to be run together with IngresosTest::sql.
namespace filas_ingreso {

using namespace filas_comunes;

// A receiving document of BELKO063A.
std::string documento(int codigo, const std::string& cliente = "Cliente Prueba",
                      const std::string& referencia = "REF");
std::string cabezal(int documento, int estado);
std::string packing(int documento, int articulo, int prioridad, double cantidad);
// A received line of ZQM00003.
std::string linea(int documento, int orden, int estado, int articulo, const std::string& caja,
                  double cantidad, const std::string& dispositivo = "PDA9", int categoria = 0);
std::string categoria(int codigo, const std::string& nombre, const std::string& barcode);
std::string ubicacion(int codigo, const std::string& barcode);

}  // namespace filas_ingreso

class IngresosTest : public ProgramaTest {
  protected:
    IngresosTest() : ProgramaTest("ingresos", "PDA9") {}
};
