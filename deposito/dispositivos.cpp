/*
 * Keeps the devices (ZQM00001) and the documents assigned to them (ZQM00009), and prints both. The
 * commands that write open a TTransaccion before their first read, so the checks and the change
 * they justify belong to one unit. A refusal is thrown as TRechazo before `confirmar`, and the
 * success message is printed only after it. Devices are named by the user but linked by number, so
 * the commands turn the name into its code first.
 */
#include <iostream>

#include "base/formato_numeros.h"
#include "dataaccess/transaccion.h"
#include "deposito/comandos.h"

namespace {

// ZQM00001.nombre is VARCHAR(100).
constexpr size_t kLargoNombre = 100;

// The inverse of tipoAsignacion, for numbers read from the database: one outside 1 to 3, or a text
// that is no number (read as 0), shows as "?" instead of failing.
const char* nombreTipo(int tipo) {
    switch (tipo) {
        case 1:
            return "ingreso";
        case 2:
            return "reserva";
        case 3:
            return "salida";
        default:
            return "?";
    }
}

// The code of device `nombre`, or nothing.
std::optional<int> codigoDispositivo(TSitio& sitio, const std::string& nombre) {
    const auto filas =
        sitio.filas({"SELECT codigo FROM ZQM00001", "WHERE nombre = " + sitio.texto(nombre)});
    if (filas.empty()) {
        return std::nullopt;
    }
    return static_cast<int>(leerEntero(filas.front().front()).value_or(0));
}

// For commands that need an existing device: a missing name becomes a refusal here, so callers can
// use the code without a test.
int exigirDispositivo(TSitio& sitio, const std::string& nombre) {
    const std::optional<int> codigo = codigoDispositivo(sitio, nombre);
    if (!codigo) {
        throw TRechazo("No hay ningún dispositivo registrado con el nombre \"" + nombre +
                       "\" (deposito dispositivo lista muestra los registrados).");
    }
    return *codigo;
}

// Reads the single number of a COUNT or MAX query. No row, or a value that is no whole number,
// such as the NULL that MAX gives on an empty table, counts as 0.
int contar(TSitio& sitio, const std::vector<std::string>& lineas) {
    const auto filas = sitio.filas(lineas);
    return filas.empty() ? 0 : static_cast<int>(leerEntero(filas.front().front()).value_or(0));
}

// Why a device's cookie cannot carry `nombre`, or "".
std::string problemaDeNombre(const std::string& nombre) {
    if (nombre.empty()) {
        return "el nombre está vacío";
    }
    // The length is in bytes, so a letter that UTF-8 writes in two bytes counts twice.
    if (nombre.size() > kLargoNombre) {
        return "el nombre tiene más de " + std::to_string(kLargoNombre) + " bytes";
    }
    // `unsigned char` is needed: where plain char is signed, the bytes of accented letters would
    // be negative and be refused by the "<= 0x20" test.
    for (const unsigned char c : nombre) {
        // The characters a cookie value cannot hold (RFC 6265 cookie-octet).
        if (c <= 0x20 || c == 0x7f || c == '"' || c == ',' || c == ';' || c == '\\') {
            return "el nombre lleva un espacio, un carácter de control o uno de \" , ; \\, que "
                   "la cookie del equipo no puede llevar";
        }
    }
    return "";
}

}  // namespace

std::optional<TTipoAsignacion> tipoAsignacion(std::string_view texto) {
    if (texto == "reserva") {
        return TTipoAsignacion::Reserva;
    }
    if (texto == "salida") {
        return TTipoAsignacion::Salida;
    }
    if (texto == "ingreso") {
        return TTipoAsignacion::Ingreso;
    }
    return std::nullopt;
}

void altaDispositivo(TSitio& sitio, const std::string& nombre) {
    // The name is judged before the transaction opens, since that needs nothing from the database.
    if (const std::string problema = problemaDeNombre(nombre); !problema.empty()) {
        throw TRechazo("No se registró \"" + nombre + "\": " + problema + ".");
    }
    TTransaccion unidad(sitio.conexion(), sitio.esperaBloqueo());
    if (const std::optional<int> codigo = codigoDispositivo(sitio, nombre)) {
        throw TRechazo("El dispositivo \"" + nombre + "\" ya está registrado (código " +
                       std::to_string(*codigo) + ").");
    }
    // The first device gets code 1, because `contar` gives 0 for the empty table. Gaps are not
    // filled: after codes 1, 2 and 5 comes 6. The highest code is given out again once its device
    // is removed.
    const int codigo = contar(sitio, {"SELECT MAX(codigo) FROM ZQM00001"}) + 1;
    sitio.ejecutar({"INSERT INTO ZQM00001 (codigo, nombre)",
                    "VALUES (" + std::to_string(codigo) + ", " + sitio.texto(nombre) + ")"});
    unidad.confirmar();
    std::cout << "Dispositivo \"" << nombre << "\" registrado con el código " << codigo << ".\n";
}

void bajaDispositivo(TSitio& sitio, const std::string& nombre) {
    TTransaccion unidad(sitio.conexion(), sitio.esperaBloqueo());
    const int codigo = exigirDispositivo(sitio, nombre);
    const std::string filtro = "WHERE dispositivo = " + std::to_string(codigo);
    // Counted before the DELETE, as the closing message tells how many assignments went with the
    // device.
    const int asignados = contar(sitio, {"SELECT COUNT(*) FROM ZQM00009", filtro});
    // The assignments must go with the device: codes can be reused, and rows left behind would
    // pass to the next device given the same code.
    sitio.ejecutar({"DELETE FROM ZQM00009", filtro});
    sitio.ejecutar({"DELETE FROM ZQM00001", "WHERE codigo = " + std::to_string(codigo)});
    unidad.confirmar();
    std::cout << "Dispositivo \"" << nombre << "\" (código " << codigo << ") dado de baja, con "
              << asignados << " asignaciones.\n";
}

void listarDispositivos(TSitio& sitio, const std::string& nombre) {
    if (!nombre.empty()) {
        const int codigo = exigirDispositivo(sitio, nombre);
        // Sorted by the number of the kind, so the entries come out as ingreso, reserva, salida,
        // and by document within each.
        const auto filas = sitio.filas({"SELECT tipo_operativa, codigo FROM ZQM00009",
                                        "WHERE dispositivo = " + std::to_string(codigo),
                                        "ORDER BY tipo_operativa, codigo"});
        std::cout << "Dispositivo \"" << nombre << "\" (código " << codigo << "): " << filas.size()
                  << " documentos asignados\n";
        std::vector<std::vector<std::string>> tabla;
        tabla.reserve(filas.size());
        for (const auto& fila : filas) {
            tabla.push_back(
                {nombreTipo(static_cast<int>(leerEntero(fila[0]).value_or(0))), fila[1]});
        }
        imprimirTabla({"tipo", "documento"}, tabla, 0);
        return;
    }
    // One subquery per kind, tied to the device of the outer row. A device with no assignments
    // still gets its line, with zeros, which a plain join would drop.
    const auto cuenta = [](const char* tipo) {
        return "(SELECT COUNT(*) FROM ZQM00009 a WHERE a.dispositivo = d.codigo AND "
               "a.tipo_operativa = " +
               std::string(tipo) + ")";
    };
    const auto filas =
        sitio.filas({"SELECT d.codigo, d.nombre", "," + cuenta("2") + " AS reservas",
                     "," + cuenta("3") + " AS salidas", "," + cuenta("1") + " AS ingresos",
                     "FROM ZQM00001 d", "ORDER BY d.codigo"});
    imprimirTabla({"codigo", "nombre", "reservas", "salidas", "ingresos"}, filas, 0);
    std::cout << filas.size() << " dispositivos registrados.\n";
}

// Checks in order the device, the document and whether the assignment exists, then writes. The
// document is checked for removals too, so unassigning also needs an existing document of the
// right kind.
void asignar(TSitio& sitio, bool alta, int documento, const std::string& dispositivo,
             TTipoAsignacion tipo) {
    const int numeroTipo = static_cast<int>(tipo);
    const std::string doc = std::to_string(documento);
    const std::string que = "documento " + doc + " (" + nombreTipo(numeroTipo) + ")";
    TTransaccion unidad(sitio.conexion(), sitio.esperaBloqueo());
    const int codigo = exigirDispositivo(sitio, dispositivo);
    std::vector<std::string> avisos;
    // Ingreso documents are looked up in BELKO063A. The other two kinds share BELKO085, where only
    // the column `tipo` tells them apart, so that branch has to check the kind as well as the
    // existence.
    if (tipo == TTipoAsignacion::Ingreso) {
        if (contar(sitio, {"SELECT COUNT(*) FROM BELKO063A", "WHERE codigo = " + doc}) == 0) {
            throw TRechazo("No existe el documento de ingreso " + doc + " (BELKO063A).");
        }
        // Such a document can still be assigned: this and the similar findings below are warnings
        // gathered in `avisos`, not refusals.
        if (contar(sitio, {"SELECT COUNT(*) FROM BELKO064A", "WHERE desglose = " + doc}) > 0) {
            avisos.push_back("el " + que +
                             " ya tiene su desglose (BELKO064A): ingresos no lo lista");
        }
    } else {
        const auto filas =
            sitio.filas({"SELECT tipo, confirmada FROM BELKO085", "WHERE codigo = " + doc});
        const bool esReserva = tipo == TTipoAsignacion::Reserva;
        if (filas.empty()) {
            throw TRechazo("No existe " +
                           std::string(esReserva ? "la reserva " : "el documento de salida ") +
                           doc + " (BELKO085).");
        }
        const std::string tipoHallado = filas.front()[0];
        // Tipo "1" is a reserva and "0" a salida. Asking for salida on a document of tipo "1" is
        // refused with the hint "use --tipo reserva"; a tipo other than these two gets no hint.
        if (tipoHallado != (esReserva ? "1" : "0")) {
            throw TRechazo("El documento " + doc + " de BELKO085 tiene tipo " + tipoHallado + ": " +
                           (esReserva ? "no es una reserva (tipo 1)"
                                      : "no es un documento de salida (tipo 0)") +
                           (tipoHallado == "1"   ? "; use --tipo reserva"
                            : tipoHallado == "0" ? "; use --tipo salida"
                                                 : "") +
                           ".");
        }
        if (filas.front()[1] != "0") {
            avisos.push_back(que + " está confirmado (BELKO085.confirmada): reservas no lo lista");
        }
        // The state is kept in a separate table for each of the two kinds. A document without a
        // row there simply gives no warning.
        const auto estados =
            sitio.filas({std::string("SELECT estado FROM ") + (esReserva ? "ZQM00005" : "ZQM00010"),
                         "WHERE codigo = " + doc});
        if (!estados.empty() && (estados.front()[0] == "-1" || estados.front()[0] == "-2" ||
                                 estados.front()[0] == "-3")) {
            avisos.push_back(que + " tiene el estado " + estados.front()[0] +
                             ", que lo oculta: reservas no lo lista");
        }
    }
    // Names the full assignment: document, device and kind. The existence test and the DELETE
    // share it, so what is removed is exactly what was found, and the document's assignments to
    // other devices stay.
    const std::string filtro = "WHERE codigo = " + doc +
                               " AND dispositivo = " + std::to_string(codigo) +
                               " AND tipo_operativa = " + std::to_string(numeroTipo);
    const bool esta = contar(sitio, {"SELECT COUNT(*) FROM ZQM00009", filtro}) > 0;
    if (alta && esta) {
        throw TRechazo("El " + que + " ya está asignado a \"" + dispositivo + "\".");
    }
    if (!alta && !esta) {
        throw TRechazo("El " + que + " no está asignado a \"" + dispositivo + "\".");
    }
    if (alta) {
        sitio.ejecutar({"INSERT INTO ZQM00009 (codigo, dispositivo, tipo_operativa)",
                        "VALUES (" + doc + ", " + std::to_string(codigo) + ", " +
                            std::to_string(numeroTipo) + ")"});
    } else {
        sitio.ejecutar({"DELETE FROM ZQM00009", filtro});
    }
    unidad.confirmar();
    std::cout << (alta ? "Asignado: " : "Desasignado: ") << que << (alta ? " a \"" : " de \"")
              << dispositivo << "\".\n";
    // The warnings say that the assigned document will not be listed, which matters only when
    // assigning; for a removal they are dropped.
    if (alta) {
        for (const std::string& aviso : avisos) {
            std::cout << "Aviso: " << aviso << ".\n";
        }
    }
}
