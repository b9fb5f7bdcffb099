/*
 * Pins the error records that armarError builds from a code and a kind of operation, and the JSON
 * they turn into. A record can be assigned over the current one or emptied with limpiarError;
 * errorAJson then appends its members to a list of lines, which textoDeLineas joins. Texts must be
 * escaped on the way, as textoJson does, because a detail may have had text added after the record
 * was built.
 */
#include "frame/zq_errores.h"

#include <gtest/gtest.h>

namespace {

TEST(ArmarError, FillsFromTheCatalogue) {
    struct Caso {
        int codigo;
        TTipoOperacion tipo;
        int codigoEsperado;
        const char* detalle;
        const char* redireccionar;
    };
    // The operation can change the record: code 23 keeps its text but redirects to a different
    // page for each kind, and to none for Ninguna. Code 31 exists for Salida but gives the empty
    // record for Reserva, as do the codes 24 and 0. Trailing spaces are part of the texts.
    const Caso casos[] = {
        {23, TTipoOperacion::Ingreso, 23, "El documento ya no esta disponible para operar.",
         "desglose/ingresos.html"},
        {23, TTipoOperacion::Reserva, 23, "El documento ya no esta disponible para operar.",
         "desglose/reservas.html"},
        {23, TTipoOperacion::Salida, 23, "El documento ya no esta disponible para operar.",
         "desglose/salidas.html"},
        {23, TTipoOperacion::Auditoria, 23, "El documento ya no esta disponible para operar.",
         "desglose/auditorias.html"},
        {23, TTipoOperacion::Ninguna, 23, "El documento ya no esta disponible para operar.", ""},
        {31, TTipoOperacion::Salida, 31, "Esta caja no pertenece a este pedido. ", ""},
        {31, TTipoOperacion::Reserva, 0, "", ""},
        {34, TTipoOperacion::Reserva, 34, "No se pudo generar archivo de impresion en el servidor.",
         ""},
        {15, TTipoOperacion::Ingreso, 15,
         "Codigo de barras asociado a mas de un articulo, seleccione el que desea utilizar. ",
         "seleccionarArticulo"},
        {401, TTipoOperacion::Reserva, 401, "Cookie invalida. Registre el equipo nuevamente. ",
         "registro.html"},
        {404, TTipoOperacion::Ingreso, 404, "No se pudo conectar a la base de datos. ",
         "desglose/index.html"},
        {405, TTipoOperacion::Ninguna, 405, "No se pudo cargar el archivo de configuracion", ""},
        {36, TTipoOperacion::Reserva, 36, "Clave Idempotency-Key invalida. ", ""},
        {37, TTipoOperacion::Ingreso, 37, "La clave Idempotency-Key ya se uso con otros datos. ",
         ""},
        {24, TTipoOperacion::Reserva, 0, "", ""},
        {0, TTipoOperacion::Reserva, 0, "", ""},
    };
    for (const auto& caso : casos) {
        const errores e = armarError(caso.codigo, caso.tipo);
        SCOPED_TRACE(std::to_string(caso.codigo) + "/" + std::to_string(numeroDe(caso.tipo)));
        EXPECT_EQ(e.codigo, caso.codigoEsperado);
        EXPECT_EQ(e.detalle, caso.detalle);
        EXPECT_EQ(e.redireccionar, caso.redireccionar);
        // detener goes with the code: an empty record does not stop the operation, and one with a
        // code does.
        EXPECT_EQ(e.detener, caso.codigoEsperado != 0);
    }
}

TEST(ArmarError, CopyingTheClearedRecordRemovesAnEarlierError) {
    errores actual = armarError(7, TTipoOperacion::Reserva);
    // Code 31 does not apply to Reserva, so armarError returns an empty record, and assigning it
    // wipes out the earlier code 7. A caller that must keep an earlier error cannot assign without
    // looking at the result.
    actual = armarError(31, TTipoOperacion::Reserva);
    EXPECT_EQ(actual.codigo, 0);
    EXPECT_FALSE(actual.detener);
    actual = armarError(7, TTipoOperacion::Reserva);
    limpiarError(actual);
    EXPECT_EQ(actual.codigo, 0);
    EXPECT_EQ(actual.detalle, "");
}

TEST(ErrorAJson, WritesTheFourMembersLineByLine) {
    // errorAJson writes only the members; the braces are up to the caller.
    TLineas lineas{"{"};
    // The flag says whether a comma goes before the first member: false right after the opening
    // brace, true when members precede it. The later members bring their own commas.
    errorAJson(lineas, false, errores{});
    errorAJson(lineas, true, armarError(7, TTipoOperacion::Reserva));
    lineas.push_back("}");
    EXPECT_EQ(textoDeLineas(lineas),
              "{\r\n"
              "\"codigo\": 0\r\n"
              ",\"detalle\": \"\"\r\n"
              ",\"detener\": false\r\n"
              ",\"redireccionar\": \"\"\r\n"
              ",\"codigo\": 7\r\n"
              ",\"detalle\": \"Cantidad incorrecta. \"\r\n"
              ",\"detener\": true\r\n"
              ",\"redireccionar\": \"\"\r\n"
              "}\r\n");
}

TEST(ErrorAJson, EscapesTextsSoTheAnswerStaysValidJson) {
    errores e = armarError(7, TTipoOperacion::Reserva);
    // The added text ends in a quote, a backslash and a line feed, three characters that would
    // break a JSON string if copied raw.
    e.detalle += "Disponible: \"3\"\\\n";
    TLineas lineas;
    errorAJson(lineas, true, e);
    // Index 1 is the detail, since each member takes one line and the code comes first.
    EXPECT_EQ(lineas[1], ",\"detalle\": \"Cantidad incorrecta. Disponible: \\\"3\\\"\\\\\\n\"");
}

TEST(TextoJson, EscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(textoJson("a\"b\\c\r\n\t\x01\x1f"), "a\\\"b\\\\c\\r\\n\\t\\u0001\\u001F");
    // Accented letters and slashes pass through unchanged.
    EXPECT_EQ(textoJson("Peña 12/3 ok"), "Peña 12/3 ok");
    // No markup reaches an answer, which goes out as text/html.
    EXPECT_EQ(textoJson("<img src=x onerror=alert(1)>"),
              "\\u003cimg src=x onerror=alert(1)\\u003e");
    // Only the angle brackets are replaced; the slash of the closing tag stays.
    EXPECT_EQ(textoJson("a</script>b"), "a\\u003c/script\\u003eb");
}

}  // namespace
