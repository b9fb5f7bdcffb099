/*
 * Adds table stamps, key reservation and column helpers to the statement core. Most methods hand
 * this object to a function of another unit, which runs its own statements on it. The stamp
 * methods share the ValidarUpdate switch: ExecSQL records a stamp after a statement, and
 * Datos_Vigentes compares the recorded one with the last it saw.
 */
#include "dataaccess/VelQuery.h"

#include "dataaccess/columnas.h"
#include "dataaccess/proximo_codigo.h"
#include "dataaccess/vigencia.h"

std::string TVelQuery::ExecSQL() {
    // Copied before anything runs, because the table name is taken from this text and the text is
    // put back from it. If ejecutar throws, no stamp is written.
    const TSqlLines propio = SQL;
    std::string respuesta = ejecutar();
    if (FValidarUpdate) {
        // The stamp's statements replace the SQL text and clear the textual parameters; the
        // caller's come back afterwards.
        const auto parametros = Parameters();
        Seteo_Vigencia(tablaDeSentencia(propio.Text()), "");
        SQL = propio;
        SetParameters(parametros);
    }
    return respuesta;
}

int TVelQuery::ProximoCodigo(const std::string& Tabla, int ValorID,
                             const std::string& nombre_clave) {
    return reservarClave(*this, Tabla, ValorID, nombre_clave);
}

int TVelQuery::ProximoCodigoNombre(const std::string& Tabla, const std::string& campo,
                                   int ValorID) {
    // Tested first, so no statement is attempted on a kind that cannot run any.
    return sirveSentencias() ? reservarClaveReleyendo(*this, Tabla, campo, ValorID) : 0;
}

bool TVelQuery::Datos_Vigentes(const std::string& tabla) {
    if (!FValidarUpdate) {
        return true;
    }
    if (tabla.empty()) {
        return false;
    }
    const std::string sello = leerSello(*this, tabla);
    // Stamps compare as text. From the initial "", a non-empty stamp is later, so it is kept and
    // the answer is false; reading the same stamp again gives true.
    if (sello <= FLastUpdate) {
        return true;
    }
    FLastUpdate = sello;
    return false;
}

void TVelQuery::Seteo_Vigencia(const std::string& tabla, const std::string& Vigencia) {
    if (FValidarUpdate) {
        // ExecSQL passes an empty Vigencia, so its stamps carry the moment just after the
        // statement ran.
        grabarSello(*this, tabla, Vigencia.empty() ? selloAhora() : Vigencia);
    }
}

bool TVelQuery::verificar_campo(const std::string& campo, const std::string& tabla,
                                TFieldType Tipo_dato, int largo,
                                const std::string& /*Condicion_where*/) {
    return agregarColumna(*this, campo, tabla, Tipo_dato, largo);
}

bool TVelQuery::verificar_campo_existencia(const std::string& campo, const std::string& tabla,
                                           TFieldType Tipo_dato, int largo,
                                           const std::string& /*Condicion_where*/) {
    return asegurarColumna(*this, campo, tabla, Tipo_dato, largo);
}

bool TVelQuery::set_value_for_all(const std::string& campo, const std::string& tabla,
                                  const std::string& value, TFieldType Tipo_dato) {
    return asignarEnTodasLasFilas(*this, campo, tabla, value, Tipo_dato);
}
