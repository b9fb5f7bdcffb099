#pragma once

#include "frame/objetos_ws.h"
#include "ingresos/lineas_recibidas.h"
#include "records/zq_dp_articulos.h"

// The steps of saving a received line: identifying the article, the category
// rules and writing the line with the totals the device shows afterwards.

namespace ingresos {

// The article the request means: by articuloCodigo when it is above 0,
// otherwise by the barcode articuloBarcode (of client clienteNombre when it is
// not empty). A barcode of two or more articles sets error 15 (the device is
// sent to choose), none or an unknown code sets error 4; the record is then
// cleared. Runs on cons2; database failures are let through.
articulo identificarArticulo(TPagina& pagina);

// The category code of the request (0 without a category barcode). An
// unknown category barcode sets error 20; a category other than the one of
// the article's earlier lines on the document in header state `estado` sets
// error 21. Runs on cons2; database failures are let through.
int controlarCategoria(TPagina& pagina, int estado, int articuloCodigo);

// What the device shows after a save.
struct TTotalesLinea {
    double total = 0;        // the article on the document, every box and device
    double packing = 0;      // expected by the packing list
    double totalEnCaja = 0;  // the request's box, every article and device
    int prioridad = 0;       // packing priority
};

// Writes the line: reserves a row with nuevaLineaPickeo, fills it, moves the
// header from `estadoCabezal` to linea.estado when they differ, records the
// device's kOperacionLineaGrabada and reads the totals. When anything after the
// reservation fails, the reserved row is deleted again, so that a device
// that scans again after the error does not count the goods twice, and error
// 400 is set (a header already moved stays, unless the caller's unit is
// rolled back). A failure of the reservation itself is let through.
TTotalesLinea grabarLinea(TPagina& pagina, int estadoCabezal, TLineaRecibida linea);

}  // namespace ingresos
