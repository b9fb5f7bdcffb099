// The lines load of the picking program, on SQLite and PostgreSQL: entries,
// locations, categories, the per-client limit, ordering and the box total.

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>

#include "reservas_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReserva = 90001;

// The lines of one entry (without its leading "{" or ",{").
std::string entrada(int articulo, const std::string& codCli, const std::string& nombre,
                    const std::string& categoria, const std::optional<std::string>& ubicaciones,
                    const std::string& packing, const std::string& total) {
    std::string s = "\r\n\"codigo\": " + std::to_string(kReserva) +
                    "\r\n,\"articulo_codigo\": " + std::to_string(articulo) +
                    "\r\n,\"articulo_codigoCli\": \"" + codCli + "\"\r\n,\"articulo_nombre\": \"" +
                    nombre + "\"\r\n,\"articulo_categoria\": \"" + categoria + "\"\r\n";
    if (ubicaciones) {
        s += ",\"ubicaciones\": \"" + *ubicaciones + "\"\r\n";
    }
    return s + ",\"packing\": " + packing + "\r\n,\"total\": " + total + "\r\n}\r\n";
}

// Entries joined as the answer writes them.
std::string entradas(const std::vector<std::string>& lista) {
    std::string s;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        s += (i == 0 ? "{" : ",{") + lista[i];
    }
    return s;
}

// The answer up to its log member.
std::string respuesta(const std::string& articulos, int dispositivoEstado, int cabezalEstado,
                      const std::string& totalEnCaja, const std::string& errores = sinError()) {
    return "{ \r\n\"articulos\": [\r\n" + articulos +
           "]\r\n,\"dispositivoEstado\": " + std::to_string(dispositivoEstado) +
           "\r\n,\"cabezalEstado\": " + std::to_string(cabezalEstado) +
           "\r\n,\"totalEnCaja\": " + totalEnCaja + "\r\n" + errores;
}

// The article codes of the entries of an answer, in order.
std::vector<int> articulos(const std::string& cuerpo) {
    static const std::regex patron("\r\n,\"articulo_codigo\": (\\d+)\r\n");
    std::vector<int> resultado;
    for (std::sregex_iterator it(cuerpo.begin(), cuerpo.end(), patron), fin; it != fin; ++it) {
        resultado.push_back(std::stoi((*it)[1]));
    }
    return resultado;
}

std::vector<int> ordenados(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::string leerArchivo(const fs::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(entrada)), {});
}

class CargoReservaTest : public ReservasTest {
  protected:
    // Reservation 90001 of client 9 with articles 9001 to 9005, in the state given (none:
    // no header row).
    void reserva(std::optional<int> estado) {
        std::string s = filas_reserva::documento(kReserva, "R-1");
        if (estado) {
            s += filas_reserva::estado(kReserva, *estado);
        }
        // 9001: two lines (6 + 4), picks of 1 and 1.5 in state 3 and 3 in state 4, category
        // Frágil, stock at A-01 and B-07.
        s += filas_reserva::articulo(9001, "P-1", "Caja \"grande\" <x>") +
             filas_reserva::linea(kReserva, 1, 9001, 6) +
             filas_reserva::linea(kReserva, 2, 9001, 4) +
             filas_reserva::pickeo(kReserva, 1, 3, 9001, "0", 1, "PDA1", "A-01") +
             filas_reserva::pickeo(kReserva, 2, 3, 9001, "0", 1.5, "PDA2", "A-01") +
             filas_reserva::pickeo(kReserva, 3, 4, 9001, "C1", 3, "PDA1") +
             filas_reserva::categoria(9001, 3) + filas_reserva::stock(900001, 9001, "A-01", 10) +
             filas_reserva::stock(900002, 9001, "B-07", 2.5);
        // 9002: no stock, no category.
        s += filas_reserva::articulo(9002, "P-2", "Ñandú") +
             filas_reserva::linea(kReserva, 3, 9002, 3);
        // 9003: a location emptied to 0, one with 1.5, and stock without a location.
        s += filas_reserva::articulo(9003, "P-3", "Tres") +
             filas_reserva::linea(kReserva, 4, 9003, 1) +
             filas_reserva::stock(900003, 9003, "C-01", 5) +
             filas_reserva::stock(900004, 9003, "C-01", 5, -1) +
             filas_reserva::stock(900005, 9003, "C-02", 1.5) +
             filas_reserva::stock(900006, 9003, "", 4) + filas_reserva::categoria(9003, 1);
        // 9004: picked up to its packing in state 3 and in state 4.
        s += filas_reserva::articulo(9004, "P-4", "Cuatro") +
             filas_reserva::linea(kReserva, 5, 9004, 2) +
             filas_reserva::pickeo(kReserva, 4, 3, 9004, "0", 2, "PDA1", "D-01") +
             filas_reserva::pickeo(kReserva, 5, 4, 9004, "C2", 2, "PDA2") +
             filas_reserva::stock(900007, 9004, "D-01", 1);
        // 9005: a line that does not count (salida 1) and one that does.
        s += filas_reserva::articulo(9005, "P-5", "Cinco") +
             filas_reserva::linea(kReserva, 6, 9005, 7, 1) +
             filas_reserva::linea(kReserva, 7, 9005, 2.5) +
             filas_reserva::stock(900008, 9005, "A-01", 4);
        sql(s);
    }

    TRespuestaCgi cargar(const std::string& extra = "", const std::string& dispositivo = "PDA1") {
        return pedir("/cargo", "codigo=" + std::to_string(kReserva) + extra, dispositivo);
    }
};

TEST_P(CargoReservaTest, State3WritesLocationsCategoriesAndWhatIsLeftToPick) {
    reserva(std::nullopt);
    const auto r = cargar("&orderBy=codartcliA");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    EXPECT_EQ(antesDelLog(r.cuerpo),
              respuesta(entradas({
                            entrada(9001, "P-1", "P-1 - Caja 'grande' x", "Fragil",
                                    "A-01(10.00) | B-07(2.50)", "10", "2.5"),
                            entrada(9002, "P-2", "P-2 - Nandu", "", "No disponible", "3", "0"),
                            entrada(9003, "P-3", "P-3 - Tres", "Seco", "C-02(1.50)", "1", "0"),
                            entrada(9005, "P-5", "P-5 - Cinco", "", "A-01(4.00)", "2.5", "0"),
                        }),
                        0, 3, "0"));
    const std::vector<std::string> log = logEsperado(
        {"Procedimiento: CARGO.", "Verifico datos."}, base().dsn(),
        {"CARGO ESTADO DEL CABEZAL 3", "QUERY EJECUTADA 1. CARGO LOS ARTICULOS...",
         "QUERY EJECUTADA 2. CARGO LAS CANTIDADES PIQUEADAS...",
         "QUERY EJECUTADA 3. CARGO CATEGORIAS DE LOS ARTICULOS...",
         "QUERY EJECUTADA 4. CARGO LAS LINEAS DE LA RESERVA...",
         "CARGO TOTAL DE PIQUEOS DEL ARTICULO", "Cargo ubicaciones disponibles de cada articulo...",
         "ARMANDO Json...", "CARGO ULTIMA OPERACION DEL DISPOSITIVO", "Fin procedimiento: CARGO."});
    EXPECT_EQ(mensajesLog(r.cuerpo), log);
    EXPECT_TRUE(r.cuerpo.ends_with("\"\r\n]\r\n}\r\n"));
    // The diagnostic copy, in DIRTEMP.
    EXPECT_EQ(leerArchivo(dirTemp() / "json.txt"), r.cuerpo);
    // The load wrote nothing but the client's counter row.
    EXPECT_EQ(filas("SELECT cliente, cantidadres FROM ZQM00041"),
              std::vector<std::string>{"Cliente Prueba|0"});
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00005 WHERE codigo = 90001"), "0");

    // Every entry, also the complete one, with todos "S".
    const auto todos = cargar("&orderBy=codartcliA&todos=S");
    EXPECT_EQ(articulos(todos.cuerpo), (std::vector<int>{9001, 9002, 9003, 9004, 9005}));
    EXPECT_NE(todos.cuerpo.find(entrada(9004, "P-4", "P-4 - Cuatro", "", "D-01(1.00)", "2", "2")),
              std::string::npos);
    // Only "S" exactly.
    EXPECT_EQ(articulos(cargar("&orderBy=codartcliA&todos=s").cuerpo),
              (std::vector<int>{9001, 9002, 9003, 9005}));
}

TEST_P(CargoReservaTest, ALocationWhoseBalanceIsZeroToTwoDecimalsDoesNotList) {
    reserva(std::nullopt);
    // 1.1 + 2.2 - 3.3 leaves a residue in SQLite's REAL sum; 0.004 is less than a hundredth.
    sql(filas_reserva::stock(900020, 9002, "E-01", 1.1) +
        filas_reserva::stock(900021, 9002, "E-01", 2.2) +
        filas_reserva::stock(900022, 9002, "E-01", 3.3, -1) +
        filas_reserva::stock(900023, 9002, "E-02", 0.004));
    const auto r = cargar("&orderBy=codartcliA");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    EXPECT_NE(r.cuerpo.find(entrada(9002, "P-2", "P-2 - Nandu", "", "No disponible", "3", "0")),
              std::string::npos)
        << r.cuerpo;
}

// Another system writing the ledger directly (a stock arrival with every column, its quantity
// corrected, a reserved key and its fill, a deletion): the next lines load answers it.
TEST_P(CargoReservaTest, WhatAnotherSystemWritesToTheLedgerCountsInTheNextLoad) {
    reserva(std::nullopt);
    const std::string alta =
        "INSERT INTO ZQM00014 (codigo,tipo,articulo,descripcion,cantidad,ubicacion,fecha,"
        "tipo_oper,codigo_oper,dispositivo) VALUES ";
    const struct {
        std::string sql;
        const char* ubicaciones;
    } pasos[] = {
        {alta + "(900030,1,9002,'Llegada',3,'E-05',20270103,0,0,'HOST');", "E-05(3.00)"},
        {"UPDATE ZQM00014 SET cantidad = 7.5 WHERE codigo = 900030;", "E-05(7.50)"},
        {"INSERT INTO ZQM00014 (codigo) VALUES (900031);", "E-05(7.50)"},
        {"UPDATE ZQM00014 SET tipo = 1, articulo = 9002, cantidad = 2.25, ubicacion = 'E-04' "
         "WHERE codigo = 900031;",
         "E-04(2.25) | E-05(7.50)"},
        {"DELETE FROM ZQM00014 WHERE codigo = 900030;", "E-04(2.25)"},
        {"DELETE FROM ZQM00014 WHERE codigo = 900031;", "No disponible"},
    };
    for (const auto& paso : pasos) {
        SCOPED_TRACE(paso.sql);
        sql(paso.sql);
        const auto r = cargar("&orderBy=codartcliA");
        ASSERT_EQ(r.status, 200) << r.cuerpo;
        EXPECT_NE(
            r.cuerpo.find(entrada(9002, "P-2", "P-2 - Nandu", "", paso.ubicaciones, "3", "0")),
            std::string::npos)
            << r.cuerpo;
    }
}

TEST_P(CargoReservaTest, PerClientLimitCountsPositionsBeforeTheCompletenessFilter) {
    reserva(3);
    struct Caso {
        int limite;
        std::string extra;
        std::vector<int> esperado;
    };
    // 9005 picked up to its packing too: 9004 and 9005 are complete.
    sql(filas_reserva::pickeo(kReserva, 9, 3, 9005, "0", 2.5, "PDA2", "A-01"));
    const Caso casos[] = {
        {0, "", {9001, 9002, 9003}},
        {2, "", {9001, 9002}},
        {3, "", {9001, 9002, 9003}},
        {5, "", {9001, 9002, 9003}},
        {6, "", {9001, 9002, 9003}},
        {2, "&todos=S", {9001, 9002, 9003, 9004, 9005}},
        // By client code descending the complete 9005 and 9004 come first: with a limit of 2
        // nothing is written.
        {2, "&orderBy=codartcliA&orderByDesc=1", {}},
        {3, "&orderBy=codartcliA&orderByDesc=1", {9003}},
    };
    bool tablaCreada = false;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::to_string(caso.limite) + caso.extra);
        if (!tablaCreada) {
            sql(filas_reserva::limitesCliente("Cliente Prueba", {.reservas = caso.limite}));
            tablaCreada = true;
        } else {
            sql("UPDATE ZQM00041 SET cantidadres = " + std::to_string(caso.limite) + ";");
        }
        const auto r = cargar(
            caso.extra.starts_with("&orderBy") ? caso.extra : "&orderBy=codartcliA" + caso.extra);
        ASSERT_EQ(r.status, 200) << r.cuerpo;
        EXPECT_EQ(articulos(r.cuerpo), caso.esperado) << r.cuerpo;
    }
    // The client already had its row: none was added.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00041"), "1");
}

TEST_P(CargoReservaTest, OrderingByLocationByAColumnOrAsTheDatabaseReturns) {
    reserva(3);
    // 9002 and 9004 get equal location lists once letters are folded; 9003 and 9006 have none.
    sql("DELETE FROM ZQM00006;" + filas_reserva::stock(900010, 9002, "a-01", 4) +
        filas_reserva::stock(900011, 9004, "A-01", 3) +
        filas_reserva::articulo(9006, "P-6", "Seis") + filas_reserva::linea(kReserva, 8, 9006, 1) +
        "DELETE FROM ZQM00014 WHERE articulo = 9003;");
    // Locations: 9001 "A-01(10.00) | B-07(2.50)", 9002 "a-01(4.00)", 9004 "A-01(3.00) |
    // D-01(1.00)", 9005 "A-01(4.00)", 9003 and 9006 "No disponible". Descending, ties (9002
    // and 9005) by client code descending.
    auto r = cargar("&orderBy=ubicacion");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    EXPECT_EQ(articulos(r.cuerpo), (std::vector<int>{9006, 9003, 9005, 9002, 9004, 9001}));
    EXPECT_NE(mensajesLog(r.cuerpo).end(),
              std::find(mensajesLog(r.cuerpo).begin(), mensajesLog(r.cuerpo).end(),
                        "ORDENO ARTICULOS POR UBICACION DISPONIBLE"));

    // By a column of the article table, ascending or descending.
    // Names: Caja, Cinco, Cuatro, Seis, Tres, Ñandú (its first byte is above every letter).
    EXPECT_EQ(articulos(cargar("&orderBy=NombreA").cuerpo),
              (std::vector<int>{9001, 9005, 9004, 9006, 9003, 9002}));
    EXPECT_EQ(articulos(cargar("&orderBy=NombreA&orderByDesc=1").cuerpo),
              (std::vector<int>{9002, 9003, 9006, 9004, 9005, 9001}));

    // "orden", empty and anything that is not a plain identifier leave the database's order
    // and change nothing else.
    const std::vector<int> todos = {9001, 9002, 9003, 9004, 9005, 9006};
    const std::vector<std::string> ignorados = {"orden",
                                                "",
                                                "NombreA+desc",
                                                "NombreA%3BDELETE+FROM+ZQM00014",
                                                "1NombreA",
                                                "a.NombreA",
                                                "NombreA--",
                                                "Nombre%20A",
                                                std::string(65, 'a'),
                                                "(SELECT+1)"};
    for (const std::string& valorOrden : ignorados) {
        SCOPED_TRACE(valorOrden);
        r = cargar("&orderBy=" + valorOrden);
        ASSERT_EQ(r.status, 200) << r.cuerpo;
        EXPECT_EQ(ordenados(articulos(r.cuerpo)), todos);
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00014 WHERE articulo = 9001"), "2");

    // Any column of the article orders the same on every engine, also one the statement does not
    // group by; ties go by article code.
    EXPECT_EQ(articulos(cargar("&orderBy=codigo&orderByDesc=1").cuerpo),
              (std::vector<int>{9006, 9005, 9004, 9003, 9002, 9001}));
    EXPECT_EQ(articulos(cargar("&orderBy=cliente").cuerpo), todos);
    r = cargar("&orderBy=barcode");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    EXPECT_EQ(ordenados(articulos(r.cuerpo)), todos);

    // A plain identifier reaches the statement: an unknown column fails the statement, which
    // ends the request without an answer.
    r = cargar("&orderBy=" + std::string(64, 'a'));
    EXPECT_EQ(r.status, 500);
}

TEST_P(CargoReservaTest, OtherStatesWriteEveryArticleAsReadWithTheBoxTotalInState4) {
    for (const int estado : {4, 5}) {
        SCOPED_TRACE(estado);
        reserva(estado);
        struct Caso {
            std::string caja;
            std::string total;
        };
        const Caso casos[] = {
            {"C1", estado == 4 ? "3" : "0"}, {"", estado == 4 ? "5" : "0"}, {"NO-EXISTE", "0"}};
        for (const Caso& caso : casos) {
            SCOPED_TRACE(caso.caja);
            const auto r = cargar("&orderBy=codartcliA&caja=" + caso.caja);
            ASSERT_EQ(r.status, 200) << r.cuerpo;
            const std::string total9001 = estado == 4 ? "3" : "0";
            const std::string total9004 = estado == 4 ? "2" : "0";
            EXPECT_EQ(
                antesDelLog(r.cuerpo),
                respuesta(
                    entradas({
                        entrada(9001, "P-1", "P-1 - Caja 'grande' x", "", std::nullopt, "10",
                                total9001),
                        entrada(9002, "P-2", "P-2 - Nandu", "", std::nullopt, "3", "0"),
                        entrada(9003, "P-3", "P-3 - Tres", "", std::nullopt, "1", "0"),
                        entrada(9004, "P-4", "P-4 - Cuatro", "", std::nullopt, "2", total9004),
                        entrada(9005, "P-5", "P-5 - Cinco", "", std::nullopt, "2.5", "0"),
                    }),
                    0, estado, caso.total));
        }
        // Start again for the next state.
        TearDown();
        SetUp();
    }
}

TEST_P(CargoReservaTest, TheDevicesLastOperationAndTheErrorAnswers) {
    reserva(3);
    sql("INSERT INTO ZQM00040 (codigo,cliente,tipo,estado,dispositivo,orden,operacion) VALUES "
        "(90001,9,2,3,'PDA1',1,1),(90001,9,2,3,'PDA1',2,5),(90001,9,2,3,'PDA2',3,7),"
        "(90001,9,2,4,'PDA1',4,8);");
    EXPECT_NE(cargar().cuerpo.find("\r\n,\"dispositivoEstado\": 5\r\n"), std::string::npos);
    EXPECT_NE(cargar("", "PDA2").cuerpo.find("\r\n,\"dispositivoEstado\": 7\r\n"),
              std::string::npos);

    const auto sinCookie = cargar("", "");
    EXPECT_EQ(antesDelLog(sinCookie.cuerpo),
              respuesta("", 0, 0, "0",
                        erroresJson(401, "Cookie invalida. Registre el equipo nuevamente. ",
                                    "registro.html")));
    EXPECT_EQ(leerArchivo(dirTemp() / "json.txt"), sinCookie.cuerpo);
    const auto sinCodigo = pedir("/cargo", "codigo=0");
    EXPECT_EQ(antesDelLog(sinCodigo.cuerpo),
              respuesta("", 0, 0, "0", erroresJson(1, "Codigo incorrecto. ")));
}

TEST_P(CargoReservaTest, AReservationWithoutLinesAnswersAnEmptyList) {
    reserva(3);
    sql(filas_reserva::documento(90002, "R-2"));
    for (const int codigo : {90002, 90999}) {
        SCOPED_TRACE(codigo);
        const auto r = pedir("/cargo", "codigo=" + std::to_string(codigo) + "&orderBy=ubicacion");
        ASSERT_EQ(r.status, 200) << r.cuerpo;
        EXPECT_EQ(antesDelLog(r.cuerpo), respuesta("", 0, 3, "0"));
        const auto log = mensajesLog(r.cuerpo);
        EXPECT_EQ(std::count(log.begin(), log.end(),
                             "QUERY EJECUTADA 2. CARGO LAS CANTIDADES PIQUEADAS..."),
                  0);
    }
    // In state 4 too.
    sql(filas_reserva::estado(90002, 4));
    const auto r = pedir("/cargo", "codigo=90002");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    EXPECT_EQ(antesDelLog(r.cuerpo), respuesta("", 0, 4, "0"));
}

PROBAR_EN_MOTORES(CargoReservaTest, kMotoresDemo);

}  // namespace
