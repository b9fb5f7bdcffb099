// The rows of the picking program's integration tests.

#include "reservas_fixture.h"

namespace filas_reserva {

// The date is the constant 20240601, so the row is the same on whatever day the test runs.
std::string documento(int codigo, const std::string& refcli, int cliente, int tipo,
                      int confirmada) {
    return insertar("BELKO085", "codigo,refcli,cliente,tipo,confirmada,fecha",
                    valores(codigo, refcli, cliente, tipo, confirmada, 20240601));
}

// One reservation number fills id_salida and desglose, which joins the two rows: linea(90001, 1,
// 9001, 5) writes breakdown (90001, 1) and an exit row pointing back at it. Give each line of a
// reservation its own `orden`.
std::string linea(int reserva, int orden, int articulo, double cantidad, int salida, int movimiento,
                  int ano) {
    return insertar("BELKO064A", "desglose,orden,articulo,cantidad",
                    valores(reserva, orden, articulo, cantidad)) +
           insertar("BELKO075", "id_salida,salida,desglose,orden,cantidad,movimiento,ano",
                    valores(reserva, salida, reserva, orden, cantidad, movimiento, ano));
}

// Call this only when the test needs a header row; a document made without it has none, which is
// how the tests set up a first pick.
std::string estado(int reserva, int estado) {
    return insertar("ZQM00005", "codigo,fecha,estado", valores(reserva, 20240601, estado));
}

std::string etiqueta(int reserva, const std::string& destinatario, const std::string& dir1,
                     const std::string& dir2) {
    return insertar("ZQM00007", "codigo,destinatario,dir_entrega1,dir_entrega2",
                    valores(reserva, destinatario, dir1, dir2));
}

// The row carries codigo_oper 0, so queries that look up movements by reservation number skip it.
std::string stock(int codigo, int articulo, const std::string& ubicacion, double cantidad,
                  int tipo) {
    return insertar(
        "ZQM00014",
        "codigo,tipo,articulo,descripcion,cantidad,ubicacion,fecha,tipo_oper,"
        "codigo_oper,dispositivo",
        valores(codigo, tipo, articulo, "prueba", cantidad, ubicacion, 20240601, 1, 0, "PDA1"));
}

// Writes the pick row alone and no stock movement, so seeded picks count towards the packing but
// leave the stock of the location as it was.
std::string pickeo(int reserva, int orden, int estado, int articulo, const std::string& caja,
                   double cantidad, const std::string& dispositivo, const std::string& ubicacion) {
    return insertar(
        "ZQM00006", "codigo,orden,estado,articulo,caja,cantidad,unidades,dispositivo,ubicacion",
        valores(reserva, orden, estado, articulo, caja, cantidad, 1, dispositivo, ubicacion));
}

std::string categoria(int articulo, int categoria) {
    return insertar("ZQM00012", "codigo,categoria", valores(articulo, categoria));
}

}  // namespace filas_reserva
