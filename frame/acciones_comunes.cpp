/*
 * Holds the checks that actions run while opening; each writes errorActual only on failure, so a
 * check that passes leaves an earlier error in place.
 */
#include "frame/acciones_comunes.h"

void verificarCodigo(TPagina& pagina, TTipoOperacion tipo) {
    if (pagina.codigo < 1) {
        pagina.errorActual = armarError(1, tipo);
    }
}

void verificarDispositivo(TPagina& pagina, TTipoOperacion tipo) {
    if (pagina.dispositivo().empty()) {
        pagina.errorActual = armarError(401, tipo);
    }
}

namespace {

// Whether a row of the device table carries `nombre`.
bool dispositivoRegistrado(TVelQuery& q, const std::string& nombre) {
    nuevaSentencia(q);
    q.SQL.Add("SELECT nombre FROM ZQM00001");
    q.SQL.Add("WHERE nombre = " + q.StrQuoted(nombre, true, true));
    q.SetActive(true);
    const bool registrado = !q.Eof();
    q.SetActive(false);
    return registrado;
}

}  // namespace

void verificarConexion(TPagina& pagina, TTipoOperacion tipo) {
    // The pointer is tested too because the look-up below dereferences it.
    if (!pagina.isConnected() || pagina.cons1 == nullptr) {
        pagina.errorActual = armarError(404, tipo);
        return;
    }
    const std::string dispositivo = pagina.dispositivo();
    // Without a name there is nothing to look up; verificarDispositivo is the check that reports
    // an empty cookie.
    if (dispositivo.empty()) {
        return;
    }
    try {
        if (!dispositivoRegistrado(*pagina.cons1, dispositivo)) {
            pagina.errorActual = armarError(401, tipo);
        }
    } catch (const std::exception&) {
        // A failed look-up becomes an error of the answer instead of leaving the action as an
        // exception.
        pagina.errorActual = armarError(400, tipo);
    }
}
