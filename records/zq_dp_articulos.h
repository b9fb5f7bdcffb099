#pragma once

#include <string>

#include "dataaccess/VelQuery.h"
#include "frame/tipo_operacion.h"

// Articles (BELKO061), their categories (ZQM00012, ZQM00016) and the warehouse
// locations (ZQM00015): the article record and the lookups both programs
// share (each program keeps its own lookups of an article by code or
// barcode). Every lookup closes the query object it is given and replaces its
// statement.

struct articulo {
    int codigo = 0;  // 0: not found
    std::string codArtCliA;
    std::string barcode;
    std::string descripcion;
    int categoria = 0;
    std::string categoria_nombre;
};

// Clears the record in place: numbers 0, texts empty.
void limpiarArticulo(articulo& a);

// Fills `a` from the current row of an article statement on BELKO061 (columns
// codigo, codartcliA, NombreA and barcode). Database failures are let through.
void leerArticulo(const TVelQuery& query, articulo& a);

// Opens the article statement set on `query` and reads its first row; a
// cleared record when there is none. Database failures are let through.
articulo primerArticulo(TVelQuery& query);

// How many articles have barcode `barcode` (of client `cliente` when not
// empty). Queries also for an empty barcode. Failures are let through.
int contarArticulosPorBarcode(TVelQuery& query, const std::string& barcode,
                              const std::string& cliente);

// Whether a warehouse location has code `ubicacion`. Failures are let through.
bool existeUbicacion(TVelQuery& query, const std::string& ubicacion);

// The code of the category with barcode `barcode`; 0 when there is none.
// Failures are let through.
int getCategoriaPorBarcode(TVelQuery& query, const std::string& barcode);

// Whether article `articulo` was already picked in document `codigo` and
// header state `estado` with a category other than `categoria`. Failures are
// let through.
bool categoriaDistinta(TVelQuery& query, int codigo, int estado, int articulo, int categoria,
                       TTipoOperacion tipo);
