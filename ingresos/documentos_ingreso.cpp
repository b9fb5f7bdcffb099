/*
 * Builds the statement that lists a device's open receiving documents and turns its rows into JSON
 * objects. The caller opens the query after armarSentenciaDocumentos and calls documentoAJson once
 * per row. The aliases clienteCodigo, estado and pedirCategoria are read back by name, so a change
 * to one must be made in both functions.
 */
#include "ingresos/documentos_ingreso.h"

#include "frame/escapar_texto.h"
#include "frame/zq_errores.h"

namespace ingresos {

void armarSentenciaDocumentos(TVelQuery& query, const std::string& dispositivo) {
    nuevaSentencia(query);
    query.SQL.Add("select c63A.*");
    // A name that two clients share stands for the one with the lowest code, on every engine.
    query.SQL.Add(",(SELECT MIN(COD) FROM PXD00004 WHERE nombre = c63A.cliente) as clienteCodigo");
    // As a subquery this gives null for a document without a ZQM00002 row, where a join would drop
    // the document from the list.
    query.SQL.Add(",(SELECT estado FROM ZQM00002 WHERE codigo = c63A.codigo) as estado");
    // Picks the client by the same lowest code as clienteCodigo, so the setting belongs to the
    // client that is shown.
    query.SQL.Add(",(");
    query.SQL.Add("SELECT ci.pedir_categoria FROM ZQM00021 ci");
    query.SQL.Add("WHERE ci.cod = (SELECT MIN(COD) FROM PXD00004 WHERE nombre = c63A.cliente)");
    query.SQL.Add(") as pedirCategoria");
    query.SQL.Add("from BELKO063A c63A,ZQM00009 da,ZQM00001 d");
    query.SQL.Add("where c63A.codigo = da.codigo");
    query.SQL.Add("and da.dispositivo = d.codigo");
    query.SQL.Add("and da.tipo_operativa = " + std::to_string(numeroDe(TTipoOperacion::Ingreso)));
    query.SQL.Add("and d.nombre = " + query.StrQuoted(dispositivo, true, true));
    // The inner condition lets through only the document's own code, so a null desglose never
    // reaches NOT IN, where it would exclude the document.
    query.SQL.Add("AND c63A.codigo NOT IN (");
    query.SQL.Add("SELECT DISTINCT desglose FROM BELKO064A WHERE desglose = c63A.codigo");
    query.SQL.Add(")");
    query.SQL.Add("ORDER BY c63A.codigo desc");
}

void documentoAJson(TLineas& lineas, const TVelQuery& query, bool primero) {
    const auto entero = [&](const char* campo) {
        return std::to_string(query.FieldByName(campo).AsInteger());
    };
    const auto texto = [&](const char* campo) {
        return "\"" + textoJson(escaparTexto(query.FieldByName(campo).AsString())) + "\"";
    };
    // Every value is read before anything is appended, so a row that fails to
    // read leaves no half-written object behind.
    TLineas objeto{primero ? "{" : ",{",
                   "\"codigo\": " + entero("codigo"),
                   ",\"clienteCodigo\": " + entero("clienteCodigo"),
                   ",\"cliente\": " + texto("cliente"),
                   ",\"clienteCategoria\": " + entero("pedirCategoria"),
                   ",\"documento\": " + texto("documento"),
                   ",\"estado\": " + entero("estado"),
                   ",\"permitido\": true",
                   "}"};
    lineas.insert(lineas.end(), objeto.begin(), objeto.end());
}

}  // namespace ingresos
