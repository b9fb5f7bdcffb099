// The receiving document list (cargoDocumentos) on SQLite and PostgreSQL:
// which documents a device sees, the bytes of the answer and the SQL trace.

#include <fstream>
#include <sstream>

#include "ingresos_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace filas_ingreso;

// Checks cargoDocumentos against whole answers, since this action adds no log member after the
// errors. Tests insert documents and assignments, build the expected entries with documentoJson in
// descending code order, and wrap them with listaJson. The action also leaves its SQL statement in
// s.txt in the temporary folder, which leer reads back for the trace test. Callers pass texts as
// they appear in the answer, already escaped, and mark the first entry, which takes no leading
// comma.
std::string documentoJson(bool primero, int codigo, int clienteCodigo, const std::string& cliente,
                          int categoria, const std::string& documento, int estado) {
    return std::string(primero ? "{" : ",{") + "\r\n\"codigo\": " + std::to_string(codigo) +
           "\r\n,\"clienteCodigo\": " + std::to_string(clienteCodigo) + "\r\n,\"cliente\": \"" +
           cliente + "\"\r\n,\"clienteCategoria\": " + std::to_string(categoria) +
           "\r\n,\"documento\": \"" + documento + "\"\r\n,\"estado\": " + std::to_string(estado) +
           "\r\n,\"permitido\": true\r\n}\r\n";
}

std::string listaJson(const std::string& documentos, const std::string& errores = sinError()) {
    return "{ \r\n\"documentos\": [\r\n" + documentos + "]\r\n" + errores + "}\r\n";
}

// Binary mode keeps the carriage returns and the Windows-1252 bytes as they were written. A file
// that cannot be opened reads as an empty string, so a missing trace fails the comparison.
std::string leer(const fs::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

using DocumentosIngresoTest = IngresosTest;

TEST_P(DocumentosIngresoTest, ListsTheOpenDocumentsOfTheDeviceHighestFirst) {
    const auto r = consultar("/cargoDocumentos", "", "PDA1");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    // 7001 is assigned to PDA1 too, but it has breakdown lines: it is closed.
    EXPECT_EQ(
        r.cuerpo,
        listaJson(
            documentoJson(true, 7106, 2, "Farmacias del Sur", 0, "FS-REC-0311", 0) +
            documentoJson(false, 7105, 3, "Ferreteria Central &amp; Cia.", 0, "FC-REM-0056", 1) +
            documentoJson(false, 7102, 1, "Distribuidora Norte S.A.", 1, "RM-0001-00004522", 3) +
            documentoJson(false, 7101, 1, "Distribuidora Norte S.A.", 1, "RM-0001-00004521", 0)));
    EXPECT_EQ(r.contentType, "text/html");
}

TEST_P(DocumentosIngresoTest, TheStatementIsTracedToSTxt) {
    // The last argument of asignar is the operation type; the statement below lists type 1.
    sql(dispositivo(10, "PDA'Ñ") + documento(9101) + asignar(9101, 10, 1));
    // A device name holding a quote is matched through the doubled quote; the
    // cookie and the trace are in Windows-1252, like requests and answers.
    const auto r = consultar("/cargoDocumentos", "", "PDA'\xD1");
    EXPECT_EQ(r.cuerpo, listaJson(documentoJson(true, 9101, 9, "Cliente Prueba", 0, "REF", 0)));
    // The file must hold this one statement and nothing else. In its last condition the quote
    // after \xD1 is no hex digit, so it ends the escape and stays a character of its own.
    EXPECT_EQ(leer(dirTemp() / "s.txt"),
              "select c63A.*\r\n"
              ",(SELECT MIN(COD) FROM PXD00004 WHERE nombre = c63A.cliente) as clienteCodigo\r\n"
              ",(SELECT estado FROM ZQM00002 WHERE codigo = c63A.codigo) as estado\r\n"
              ",(\r\n"
              "SELECT ci.pedir_categoria FROM ZQM00021 ci\r\n"
              "WHERE ci.cod = (SELECT MIN(COD) FROM PXD00004 WHERE nombre = c63A.cliente)\r\n"
              ") as pedirCategoria\r\n"
              "from BELKO063A c63A,ZQM00009 da,ZQM00001 d\r\n"
              "where c63A.codigo = da.codigo\r\n"
              "and da.dispositivo = d.codigo\r\n"
              "and da.tipo_operativa = 1\r\n"
              "and d.nombre = 'PDA''\xD1'\r\n"
              "AND c63A.codigo NOT IN (\r\n"
              "SELECT DISTINCT desglose FROM BELKO064A WHERE desglose = c63A.codigo\r\n"
              ")\r\n"
              "ORDER BY c63A.codigo desc\r\n");
}

TEST_P(DocumentosIngresoTest, ADeviceWithoutDocumentsGetsAnEmptyArray) {
    // No cookie name is passed, so the request comes from PDA9, which has no assignment in the
    // demo rows; that is an empty list and not an error.
    const auto r = consultar("/cargoDocumentos", "");
    EXPECT_EQ(r.cuerpo, "{ \r\n\"documentos\": [\r\n]\r\n" + sinError() + "}\r\n");
}

TEST_P(DocumentosIngresoTest, WhatEachDocumentShows) {
    // Each document shows one rule. The join gives a row per assignment, so 9101 appears twice.
    // 9102 names an unknown client and gets client code 0 and category 0. 9103 loses accents,
    // angle brackets and the question mark, while quotes and backslashes are escaped. A document
    // without a header row, like 9101, shows state 0. 9104, 9105 and 9106 must not appear: other
    // operation type, breakdown lines, other device.
    sql(cliente(10, "Peña \"Sur\" \\ Cía") +
        "INSERT INTO ZQM00021 (cod,pedir_categoria) "
        "VALUES (10,1), (9,0);\n" +
        documento(9101) + asignar(9101, 9, 1) + asignar(9101, 9, 1) +  // assigned twice
        documento(9102, "Nadie") + asignar(9102, 9, 1) + cabezal(9102, 1) +
        documento(9103, "Peña \"Sur\" \\ Cía", "R-<1>?") + asignar(9103, 9, 1) + cabezal(9103, 5) +
        documento(9104) + asignar(9104, 9, 2) +  // assigned for picking
        documento(9105) + asignar(9105, 9, 1) +
        "INSERT INTO BELKO064A (desglose,orden,articulo,cantidad) VALUES (9105,1,1001,1);\n" +
        documento(9106) + asignar(9106, 1, 1));  // another device's
    const auto r = consultar("/cargoDocumentos", "");
    EXPECT_EQ(r.cuerpo,
              listaJson(documentoJson(true, 9103, 10, "Pena \\\"Sur\\\" \\\\ Cia", 1, "R-1", 5) +
                        documentoJson(false, 9102, 0, "Nadie", 0, "REF", 1) +
                        documentoJson(false, 9101, 9, "Cliente Prueba", 0, "REF", 0) +
                        documentoJson(false, 9101, 9, "Cliente Prueba", 0, "REF", 0)));
}

TEST_P(DocumentosIngresoTest, AClientNameOfTwoClients) {
    sql(cliente(21, "Doble") + cliente(22, "Doble") + documento(9101, "Doble") +
        asignar(9101, 9, 1) + documento(9102) + asignar(9102, 9, 1));
    // The shared name stands for the client with the lower code, on every engine; the category
    // question is that client's (22 asks, 21 does not).
    sql(filas_comunes::insertar("ZQM00021", "cod,pedir_categoria", filas_comunes::valores(22, 1)));
    // 9102 comes first because the list runs from the highest code down.
    const std::string antes = documentoJson(true, 9102, 9, "Cliente Prueba", 0, "REF", 0);
    EXPECT_EQ(consultar("/cargoDocumentos", "").cuerpo,
              listaJson(antes + documentoJson(false, 9101, 21, "Doble", 0, "REF", 0)));
}

TEST_P(DocumentosIngresoTest, ATraceThatCannotBeWrittenEndsWithStatus500) {
    // Without its folder s.txt cannot be created. The folder stays away for the second request
    // too, so a 200 there shows that no trace was attempted.
    fs::remove_all(dirTemp());
    const auto r = consultar("/cargoDocumentos", "", "PDA1");
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.cuerpo.find("s.txt"), std::string::npos) << r.cuerpo;
    // The error replaces the list; no part of it may be sent before the trace is written.
    EXPECT_EQ(r.cuerpo.find("\"documentos\""), std::string::npos);

    // A request that fails its checks builds no statement and writes no trace.
    const auto sinCookie = consultar("/cargoDocumentos", "", "");
    // A failed cookie check is reported inside the JSON as error 401 with the page to go to, while
    // the HTTP status remains 200.
    EXPECT_EQ(sinCookie.status, 200);
    EXPECT_EQ(sinCookie.cuerpo,
              listaJson("", erroresJson(401, "Cookie invalida. Registre el equipo nuevamente. ",
                                        "registro.html")));
}

PROBAR_EN_MOTORES(DocumentosIngresoTest, kMotoresDemo);

}  // namespace
