// The reservation and outgoing document lists of the picking program, on
// SQLite and PostgreSQL: which documents a device sees, and the bytes of the
// answer.

#include <regex>

#include "reservas_fixture.h"

namespace {

// The lines of one listed document.
std::string grupo(bool primero, int codigo, int clienteCodigo, const std::string& cliente,
                  const std::string& documento, const std::string& destinatario,
                  const std::string& observacion, int estado) {
    return std::string(primero ? "{" : ",{") + "\r\n\"codigo\": " + std::to_string(codigo) +
           "\r\n,\"clienteCodigo\": " + std::to_string(clienteCodigo) + "\r\n,\"cliente\": \"" +
           cliente + "\"\r\n,\"clienteCategoria\": false\r\n,\"documento\": \"" + documento +
           "\"\r\n,\"destinatario\": \"" + destinatario + "\"\r\n,\"observacion\": \"" +
           observacion + "\"\r\n,\"estado\": " + std::to_string(estado) + "\r\n}\r\n";
}

std::string respuesta(const std::string& grupos, const std::string& errores = sinError()) {
    return "{ \r\n\"documentos\": [\r\n" + grupos + "]\r\n" + errores + "}\r\n";
}

// The document codes of an answer, in order.
std::vector<int> codigos(const std::string& cuerpo) {
    static const std::regex patron("\r\n\"codigo\": (-?\\d+)\r\n");
    std::vector<int> resultado;
    for (std::sregex_iterator it(cuerpo.begin(), cuerpo.end(), patron), fin; it != fin; ++it) {
        resultado.push_back(std::stoi((*it)[1]));
    }
    return resultado;
}

std::string zqm00010(int codigo, int estado, int reserva) {
    return filas_reserva::insertar("ZQM00010", "codigo,estado,reserva",
                                   filas_reserva::valores(codigo, estado, reserva));
}

class DocumentosReservaTest : public ReservasTest {
  protected:
    // Reservations of device PDA9 (codigo 9) covering every filter of the list.
    void reservas() {
        std::string s = filas_reserva::cliente(10, "Peña & <Cía> \"Sur\"") +
                        filas_reserva::articulo(9001, "P-1", "Articulo uno");
        // A listed reservation: assigned for picking, a pending line, a label.
        auto reserva = [&](int codigo, const std::string& refcli, int cliente = 9, int tipo = 1,
                           int confirmada = 0) {
            s += filas_reserva::documento(codigo, refcli, cliente, tipo, confirmada);
            s += filas_reserva::asignar(codigo, 9, 2);
        };
        reserva(90001, "R-01");
        s += filas_reserva::linea(90001, 1, 9001, 5) +
             filas_reserva::etiqueta(90001, "Zeta", " Calle 1", "Ciudad ");
        reserva(90002, "R-02", 9, 1, 1);  // confirmed
        s += filas_reserva::linea(90002, 1, 9001, 5);
        reserva(90003, "R-03", 9, 0);  // an outgoing document
        s += filas_reserva::linea(90003, 1, 9001, 5);
        for (int i = 0; i < 3; ++i) {  // hidden states -1, -2, -3
            reserva(90004 + i, "R-0" + std::to_string(4 + i));
            s += filas_reserva::linea(90004 + i, 1, 9001, 5) +
                 filas_reserva::estado(90004 + i, -1 - i);
        }
        reserva(90007, "R-07");  // state 4: listed
        s += filas_reserva::linea(90007, 1, 9001, 5) + filas_reserva::estado(90007, 4) +
             filas_reserva::etiqueta(90007, "Alfa", "Ruta 9", "");
        reserva(90008, "R-08");  // no line with salida 0
        s += filas_reserva::linea(90008, 1, 9001, 5, 1);
        reserva(90009, "R-09");  // movimiento 0
        s += filas_reserva::linea(90009, 1, 9001, 5, 0, 0);
        reserva(90010, "R-10");  // ano 0
        s += filas_reserva::linea(90010, 1, 9001, 5, 0, 1, 0);
        s += filas_reserva::documento(90011, "R-11") + filas_reserva::linea(90011, 1, 9001, 5) +
             filas_reserva::asignar(90011, 2, 2);  // another device
        s += filas_reserva::documento(90012, "R-12") + filas_reserva::linea(90012, 1, 9001, 5) +
             filas_reserva::asignar(90012, 9, 3);  // assigned for outgoing work
        reserva(90013, "R-13");                    // no label row
        s += filas_reserva::linea(90013, 1, 9001, 5);
        reserva(90014, "R-14");  // blank addressee
        s += filas_reserva::linea(90014, 1, 9001, 5) +
             filas_reserva::etiqueta(90014, "   ", "Calle 2", "Pueblo");
        reserva(90016, "Nº 16 <b>", 10);  // text that needs cleaning, state 3
        s += filas_reserva::linea(90016, 1, 9001, 5) + filas_reserva::estado(90016, 3) +
             filas_reserva::etiqueta(90016, "Alfa", "Av. Ñandú 1", "Córdoba");
        // One line that counts is enough.
        reserva(90017, "R-17");
        s += filas_reserva::linea(90017, 1, 9001, 5, 1) + filas_reserva::linea(90017, 2, 9001, 5) +
             filas_reserva::etiqueta(90017, "Beta", "", "");
        sql(s);
    }
};

TEST_P(DocumentosReservaTest, ReservationListFiltersEachDocumentAsItsRowSays) {
    reservas();
    struct Caso {
        int codigo;
        std::string grupo;  // "" when the reservation is not listed
    };
    const Caso casos[] = {
        {90001, grupo(true, 90001, 9, "Cliente Prueba", "R-01", "Zeta", "Calle 1 Ciudad", 0)},
        {90002, ""},
        {90003, ""},
        {90004, ""},
        {90005, ""},
        {90006, ""},
        {90007, grupo(true, 90007, 9, "Cliente Prueba", "R-07", "Alfa", "Ruta 9", 4)},
        {90008, ""},
        {90009, ""},
        {90010, ""},
        {90011, ""},
        {90012, ""},
        {90013, grupo(true, 90013, 9, "Cliente Prueba", "R-13", "NO INGRESADO", "", 0)},
        {90014,
         grupo(true, 90014, 9, "Cliente Prueba", "R-14", "NO INGRESADO", "Calle 2 Pueblo", 0)},
        {90016, grupo(true, 90016, 10, "Pena &amp; Cia \\\"Sur\\\"", "N 16 b", "Alfa",
                      "Av. Nandu 1 Cordoba", 3)},
        {90017, grupo(true, 90017, 9, "Cliente Prueba", "R-17", "Beta", "", 0)},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.codigo);
        const auto r =
            pedir("/reservaCargoDocumentos", "", "PDA9", "codigo=" + std::to_string(caso.codigo));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.cuerpo, respuesta(caso.grupo));
    }
}

TEST_P(DocumentosReservaTest, ReservationListWithoutACodeListsEveryDocumentOfTheDevice) {
    reservas();
    // Ordered by addressee, a missing label row first on every engine, then reference ("Nº 16"
    // before "R-07").
    const std::vector<int> esperado = {90013, 90014, 90016, 90007, 90017, 90001};
    for (const char* query : {"", "codigo=0", "codigo=-4"}) {
        SCOPED_TRACE(query);
        const auto r = pedir("/reservaCargoDocumentos", "", "PDA9", query);
        EXPECT_EQ(codigos(r.cuerpo), esperado) << r.cuerpo;
        EXPECT_TRUE(r.cuerpo.ends_with("]\r\n" + sinError() + "}\r\n"));
    }
}

TEST_P(DocumentosReservaTest, ADeviceWithoutDocumentsAndAMissingCookie) {
    reservas();
    auto r = pedir("/reservaCargoDocumentos", "", "PDA2", "codigo=90001");
    EXPECT_EQ(r.cuerpo, respuesta(""));
    r = pedir("/reservaCargoDocumentos", "", "", "");
    EXPECT_EQ(r.cuerpo,
              respuesta("", erroresJson(401, "Cookie invalida. Registre el equipo nuevamente. ",
                                        "registro.html")));
    r = pedir("/salidasCargoDocumentos", "", "", "");
    EXPECT_EQ(r.cuerpo,
              respuesta("", erroresJson(401, "Cookie invalida. Registre el equipo nuevamente. ",
                                        "registro.html")));
    // The log of the reservation list.
    r = pedir("/reservaCargoDocumentos", "", "PDA9", "");
    const auto log = mensajesLog(r.cuerpo);
    EXPECT_TRUE(log.empty()) << "the list answers no log member";
}

TEST_P(DocumentosReservaTest, OutgoingListSkipsHiddenStatesAndReadsTheLinkedReservationLabel) {
    reservas();
    std::string s;
    auto salida = [&](int codigo, const std::string& refcli, int cliente = 9, int tipo = 0,
                      int confirmada = 0) {
        s += filas_reserva::documento(codigo, refcli, cliente, tipo, confirmada);
        s += filas_reserva::asignar(codigo, 9, 3);
    };
    salida(90102, "A-1");  // hidden, first in order
    s += zqm00010(90102, -1, 90001);
    salida(90101, "B-1");  // no header row
    salida(90103, "B-2");
    s += zqm00010(90103, -2, 0);
    salida(90104, "B-3");
    s += zqm00010(90104, -3, 0);
    salida(90105, "C-1");  // no linked reservation
    s += zqm00010(90105, 2, 0);
    salida(90106, "C-2");  // linked to 90001 and its label
    s += zqm00010(90106, 3, 90001);
    salida(90107, "C-3", 10);  // linked to a label with an empty addressee
    s += zqm00010(90107, 0, 90120) + filas_reserva::etiqueta(90120, "", "Dep 3", "Norte");
    salida(90108, "C-4", 77);       // client missing from PXD00004
    salida(90109, "C-5", 9, 0, 1);  // confirmed
    salida(90110, "C-6", 9, 1);     // a reservation
    s += filas_reserva::documento(90111, "C-7", 9, 0) +
         filas_reserva::asignar(90111, 9, 2);  // kind 2
    salida(90112, "C-8");                      // linked reservation without a label row
    s += zqm00010(90112, 1, 90013);
    sql(s);

    const auto r = pedir("/salidasCargoDocumentos", "", "PDA9", "");
    EXPECT_EQ(
        r.cuerpo,
        respuesta(
            grupo(true, 90101, 9, "Cliente Prueba", "B-1", "NO INGRESADO", "", 0) +
            grupo(false, 90105, 9, "Cliente Prueba", "C-1", "NO INGRESADO", "", 2) +
            grupo(false, 90106, 9, "Cliente Prueba", "C-2", "Zeta", "Calle 1 Ciudad", 3) +
            grupo(false, 90107, 10, "Pena &amp; Cia \\\"Sur\\\"", "C-3", "", "Dep 3 Norte", 0) +
            grupo(false, 90112, 9, "Cliente Prueba", "C-8", "NO INGRESADO", "", 1)));

    // A code restricts the list; a hidden first document does not make the next one start
    // with a comma.
    EXPECT_EQ(
        pedir("/salidasCargoDocumentos", "", "PDA9", "codigo=90106").cuerpo,
        respuesta(grupo(true, 90106, 9, "Cliente Prueba", "C-2", "Zeta", "Calle 1 Ciudad", 3)));
    EXPECT_EQ(pedir("/salidasCargoDocumentos", "", "PDA9", "codigo=90102").cuerpo, respuesta(""));
}

PROBAR_EN_MOTORES(DocumentosReservaTest, kMotoresDemo);

}  // namespace
