#pragma once

// The picking program's integration tests: the program `reservas`, requests
// from the demo's device PDA1, and rows of the picking tables. Tests use
// reservations from 90001 beside the demo's.

#include <string>

#include "programa_fixture.h"

// SQL text of test rows, to be run together with ReservasTest::sql.
namespace filas_reserva {

using namespace filas_comunes;

// A document of BELKO085 (tipo 1 reservation, 0 outgoing document).
std::string documento(int codigo, const std::string& refcli, int cliente = 9, int tipo = 1,
                      int confirmada = 0);
// A line of `reserva` taking `cantidad` of `articulo` through breakdown line
// (reserva, orden).
std::string linea(int reserva, int orden, int articulo, double cantidad, int salida = 0,
                  int movimiento = 1, int ano = 2024);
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

}  // namespace filas_reserva

class ReservasTest : public ProgramaTest {
  protected:
    ReservasTest() : ProgramaTest("reservas", "PDA1") {}
};
