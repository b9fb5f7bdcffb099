/*
 * Turns numeric error codes into the record that an answer reports, and writes that record as JSON
 * members. A fixed table supplies the message and the next page, and armarError copies one entry
 * into a fresh record, adjusting two codes by the kind of document. errorAJson then appends the
 * record to the lines of an answer, whether or not it holds an error, since code 0 is written too.
 */
#include "frame/zq_errores.h"

#include <array>
#include <string_view>

namespace {

struct EntradaCatalogo {
    int codigo;
    std::string_view detalle;
    std::string_view redireccionar;
};

// The size must match the number of entries: spare slots would be zero-filled, and code 0 would
// then be found and returned with detener set. Codes must be unique, because the search stops at
// the first match.
constexpr std::array<EntradaCatalogo, 35> kCatalogo = {{
    {1, "Codigo incorrecto. ", ""},
    {2, "El estado del pickeo cambio. Vuelva a cargarlo. ", "desglose/index.html"},
    {3, "Este item ya fue pickeado. ", ""},
    {4, "No existe el articulo. ", ""},
    {5, "Falta codigo de barras. ", ""},
    {6, "El articulo no figura en el packing.", ""},
    {7, "Cantidad incorrecta. ", ""},
    {8, "Ubicacion incorrecta. ", ""},
    {9, "Dispositivo incorrecto. ", ""},
    {10, "No existe dispositivo.", ""},
    {11, "No existe la ubicacion. ", ""},
    {12, "Usuario incorrecto. ", ""},
    {13, "Password incorrecto. ", ""},
    {14, "Usuario y/o password incorrectos. ", ""},
    {15, "Codigo de barras asociado a mas de un articulo, seleccione el que desea utilizar. ",
     "seleccionarArticulo"},
    {16, "Falta camion. ", ""},
    {17, "Falta camionero. ", ""},
    {18, "Ya se creo un viaje para este camion. ", ""},
    {19, "El camion esta en viaje. ", ""},
    {20, "La categoria no existe. ", ""},
    {21, "Categoria pickeada distinta a la anterior.", ""},
    {22, "Falta seleccionar un filtro de busqueda.", ""},
    {23, "El documento ya no esta disponible para operar.", ""},
    {31, "Esta caja no pertenece a este pedido. ", ""},
    {32, "Cliente invalido. ", ""},
    {33, "Impresora invalida.", ""},
    {34, "No se pudo generar archivo de impresion en el servidor.", ""},
    {35, "Directorio de etiquetas no definido.", ""},
    {36, "Clave Idempotency-Key invalida. ", ""},
    {37, "La clave Idempotency-Key ya se uso con otros datos. ", ""},
    {400, "Error al ejecutar la consulta SQL. ", ""},
    {401, "Cookie invalida. Registre el equipo nuevamente. ", "registro.html"},
    {402, "Cookie de sesion invalida.", "login"},
    {404, "No se pudo conectar a la base de datos. ", "desglose/index.html"},
    {405, "No se pudo cargar el archivo de configuracion", ""},
}};

// The list page for the kind of document, used for code 23; other kinds give empty text, so no
// redirect.
std::string_view redireccionDocumento(TTipoOperacion tipo) {
    switch (tipo) {
        case TTipoOperacion::Ingreso:
            return "desglose/ingresos.html";
        case TTipoOperacion::Reserva:
            return "desglose/reservas.html";
        case TTipoOperacion::Salida:
            return "desglose/salidas.html";
        case TTipoOperacion::Auditoria:
            return "desglose/auditorias.html";
        default:
            return "";
    }
}

}  // namespace

void limpiarError(errores& error) {
    error.codigo = 0;
    error.detalle.clear();
    error.detener = false;
    error.redireccionar.clear();
}

errores armarError(int codigo, TTipoOperacion tipo) {
    errores error;
    // Outside Salida, code 31 leaves before the search, so the result has code 0 and does not stop
    // the page.
    if (codigo == 31 && tipo != TTipoOperacion::Salida) {
        return error;
    }
    for (const auto& entrada : kCatalogo) {
        if (entrada.codigo == codigo) {
            error.codigo = codigo;
            error.detalle = entrada.detalle;
            error.detener = true;
            // The table's own redirect for code 23 is empty and is not used.
            error.redireccionar = codigo == 23 ? redireccionDocumento(tipo) : entrada.redireccionar;
            break;
        }
    }
    return error;
}

// Writes no braces, so the caller must open and close the object. With conComa and code 7 the
// first line is ,"codigo": 7 and the later ones always bring their own comma.
void errorAJson(TLineas& lineas, bool conComa, const errores& error) {
    std::string primera = conComa ? "," : "";
    primera += "\"codigo\": ";
    primera += std::to_string(error.codigo);
    lineas.push_back(std::move(primera));
    lineas.push_back(",\"detalle\": \"" + textoJson(error.detalle) + "\"");
    lineas.push_back(std::string(",\"detener\": ") + (error.detener ? "true" : "false"));
    lineas.push_back(",\"redireccionar\": \"" + textoJson(error.redireccionar) + "\"");
}
