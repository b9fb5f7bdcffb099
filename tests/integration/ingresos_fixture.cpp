// The rows of the receiving program's integration tests.

#include "ingresos_fixture.h"

namespace filas_ingreso {

// Each function returns the SQL text of one inserted row and runs nothing, so tests can join
// several and run them in one go.
std::string documento(int codigo, const std::string& cliente, const std::string& referencia) {
    return insertar("BELKO063A", "codigo,cliente,documento,fecha,observacion",
                    valores(codigo, cliente, referencia, 20240601, ""));
}

// This row is optional: without it the document list shows state 0, while doy_cajas works in state
// 3.
std::string cabezal(int documento, int estado) {
    return insertar("ZQM00002", "codigo,estado", valores(documento, estado));
}

std::string packing(int documento, int articulo, int prioridad, double cantidad) {
    return insertar("ZQM00004", "codigo,articulo,prioridad,cantidad",
                    valores(documento, articulo, prioridad, cantidad));
}

std::string linea(int documento, int orden, int estado, int articulo, const std::string& caja,
                  double cantidad, const std::string& dispositivo, int categoria) {
    // Values pair with columns by position, so both lists must change together. The quantity fills
    // cantidad and unidades alike, and the line starts undamaged and without a location.
    return insertar("ZQM00003",
                    "codigo,orden,estado,articulo,caja,cantidad,unidades,dispositivo,ubicado,"
                    "ubicacion,categoria,daniada",
                    valores(documento, orden, estado, articulo, caja, cantidad, cantidad,
                            dispositivo, 0, "", categoria, 0));
}

std::string categoria(int codigo, const std::string& nombre, const std::string& barcode) {
    return insertar("ZQM00016", "codigo,nombre,barcode", valores(codigo, nombre, barcode));
}

std::string ubicacion(int codigo, const std::string& barcode) {
    return insertar("ZQM00015", "codigo,barcode,descripcion", valores(codigo, barcode, "prueba"));
}

}  // namespace filas_ingreso
