// The receiving lines load (cargo) on SQLite and PostgreSQL: which lines a
// device gets with packing loading off and on, their totals, packing and
// priorities, the client's line limit, the ordering and the answer's bytes.

#include <regex>

#include "ingresos_fixture.h"

namespace {

using namespace filas_ingreso;

// One expected entry of the answer's article list. The texts are held as they appear in the JSON,
// already cleaned and escaped, and packing and total are strings because the comparison is byte by
// byte: "12.50" must keep its two decimals.
struct TItem {
    int articulo;
    std::string codCli;
    std::string nombre;  // as written: "<codCli> - <name>"
    std::string categoria;
    std::string packing;
    std::string total;
    int prioridad;
};

// Builds the entries in the exact byte layout of the answer. The box is one argument for the whole
// list, since an answer repeats the requested box in each entry, and it must be passed already
// escaped.
std::string itemsJson(int codigo, const std::string& caja, const std::vector<TItem>& items) {
    std::string texto;
    for (const auto& i : items) {
        // An empty texto marks the first entry, so the separating comma goes before the later ones
        // only and an empty list gives an empty string.
        texto += std::string(texto.empty() ? "{" : ",{") +
                 "\r\n\"codigo\": " + std::to_string(codigo) + "\r\n,\"caja\": \"" + caja +
                 "\"\r\n,\"articulo_codigo\": " + std::to_string(i.articulo) +
                 "\r\n,\"articulo_codigoCli\": \"" + i.codCli +
                 "\"\r\n,\"articulo_nombre\":    \"" + i.nombre +
                 "\"\r\n,\"articulo_categoria\": \"" + i.categoria +
                 "\"\r\n,\"packing\": " + i.packing + "\r\n,\"total\": " + i.total +
                 "\r\n,\"prioridad\": " + std::to_string(i.prioridad) + "\r\n}\r\n";
    }
    return texto;
}

// The answer before its log member.
std::string cargoJson(const std::string& items, int dispositivoEstado = 0,
                      const std::string& errores = sinError()) {
    // The closing brace is left out on purpose: the text is compared with what antesDelLog keeps,
    // which ends after the error members.
    return "{ \r\n\"articulos\":[\r\n" + items +
           "]\r\n,\"dispositivoEstado\": " + std::to_string(dispositivoEstado) + "\r\n" + errores;
}

// The article codes of an answer, in order.
std::vector<int> articulos(const std::string& cuerpo) {
    // The line breaks on both sides and the bare digits keep the pattern from matching
    // articulo_codigoCli, whose value is quoted. The order of the matches is the order of the
    // list, which the sorting tests rely on.
    static const std::regex patron("\r\n,\"articulo_codigo\": (\\d+)\r\n");
    std::vector<int> codigos;
    for (std::sregex_iterator it(cuerpo.begin(), cuerpo.end(), patron), fin; it != fin; ++it) {
        codigos.push_back(std::stoi((*it)[1]));
    }
    return codigos;
}

// Total 6.00 is 2 in C1 plus 4 in C2. The inch mark, a double quote in the table, comes back as a
// single quote; the category loses its accent and its ampersand is escaped.
const TItem kTornillo{9001,   "P-01", "P-01 - Tornillo 1/2'", "Fragil &amp; seco", "12.50",
                      "6.00", 1};
// Its only line was saved by PDA1, yet PDA9 gets it with its 1.50: lines are not limited to the
// calling device.
const TItem kArandela{9002, "P-02", "P-02 - Arandela", "", "3.00", "1.50", 2};
// Without a packing row, quantity and priority are both 0. The total is the 1 of state 3; the 7
// saved under state 2 does not count.
const TItem kClavo{9003, "P-03", "P-03 - Clavo", "", "0.00", "1.00", 0};
// Expected but not received: the packing quantity is shown with total 0.00, and the priority is 0
// although the packing row has priority 1. The same holds for kTuerca, whose row has 3.
const TItem kZeta{9004, "P-00", "P-00 - Zeta", "", "5.00", "0.00", 0};
const TItem kTuerca{9005, "P-05", "P-05 - Tuerca", "", "6.00", "0.00", 0};

class CargoIngresoTest : public IngresosTest {
  protected:
    // Document 9101 in header state 3: lines of three articles in boxes C1
    // and C2 by two devices, one line of an earlier state, and a packing list
    // with two articles not received yet.
    std::string filasDePrueba() const override {
        return documento(9101) + cabezal(9101, 3) + categoria(91, "Frágil & seco", "CAT-91") +
               articulo(9001, "P-01", "Tornillo 1/2\"") + articulo(9002, "P-02", "Arandela") +
               articulo(9003, "P-03", "Clavo") + articulo(9004, "P-00", "Zeta") +
               articulo(9005, "P-05", "Tuerca") + linea(9101, 1, 3, 9001, "C1", 2, "PDA9", 91) +
               linea(9101, 2, 3, 9002, "C1", 1.5, "PDA1") +
               linea(9101, 3, 3, 9001, "C2", 4, "PDA9", 91) + linea(9101, 4, 3, 9003, "C2", 1) +
               linea(9101, 5, 2, 9003, "C1", 7) +  // saved under an earlier state
               packing(9101, 9001, 1, 12.5) + packing(9101, 9002, 2, 3) +
               packing(9101, 9004, 1, 5) + packing(9101, 9005, 3, 6);
    }

    TRespuestaCgi cargo(const std::string& campos) { return pedir("/cargo", campos); }
};

TEST_P(CargoIngresoTest, TheLinesOfTheBoxWithTotalsOverEveryBox) {
    const auto r = cargo("codigo=9101&caja=C1&orderBy=orden");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    // Clavo is absent because its only line in C1 belongs to state 2.
    EXPECT_EQ(antesDelLog(r.cuerpo), cargoJson(itemsJson(9101, "C1", {kTornillo, kArandela})));
    EXPECT_TRUE(r.cuerpo.ends_with("\"\r\n]\r\n}\r\n")) << r.cuerpo;
    const std::vector<std::string> log = mensajesLog(r.cuerpo);
    // The first ten messages are left out of the full comparison; two of them are checked on their
    // own below. The "2 piqueos" in the list are the two articles found in C1.
    const std::vector<std::string> propias(log.begin() + 10, log.end());
    EXPECT_EQ(propias, (std::vector<std::string>{
                           "Ejecutando query para obtener piqueos...",
                           "Query ejecutada correctamente",
                           "Ejecutando query para obtener totales...",
                           "Query ejecutada correctamente.",
                           "Ejecutando query para obtener packing...",
                           "Query ejecutada correctamente.",
                           "Ejecutando query nuevamente para obtener piqueos. Cargando 2 piqueos "
                           "a la lista...",
                           "Query ejecutada correctamente.",
                           "Armando JSon...",
                           "Fin procedimiento: CARGO.",
                       }));
    EXPECT_EQ(log[1], "Procedimiento: CARGO.");
    EXPECT_EQ(log[2], "Verifico datos.");
}

TEST_P(CargoIngresoTest, WithoutABoxOnlyBox0IsListed) {
    EXPECT_EQ(antesDelLog(cargo("codigo=9101").cuerpo), cargoJson(""));
    // With a line in box 0 the article appears, and its total still spans the boxes: 1.5 in C1
    // plus 2.5 here gives 4.00.
    sql(linea(9101, 6, 3, 9002, "0", 2.5));
    EXPECT_EQ(antesDelLog(cargo("codigo=9101").cuerpo),
              cargoJson(itemsJson(9101, "0",
                                  {{9002, "P-02", "P-02 - Arandela", "", "3.00", "4.00", 2}})));
}

TEST_P(CargoIngresoTest, PackingLoadingListsEveryBoxThenTheArticlesStillExpected) {
    // Both "Si" and, in later tests, "S" switch packing loading on. Clavo, received in C2 only, is
    // then listed too, but under the requested box C1.
    siteCfg("CARGARPACKING=Si\r\n");
    const auto r = cargo("codigo=9101&caja=C1&orderBy=orden");
    EXPECT_EQ(antesDelLog(r.cuerpo),
              cargoJson(itemsJson(9101, "C1", {kTornillo, kArandela, kClavo, kZeta, kTuerca})));
    // Without lines in the current state nothing is listed, packing or not.
    sql("UPDATE ZQM00002 SET estado = 4 WHERE codigo = 9101;");
    EXPECT_EQ(antesDelLog(cargo("codigo=9101&caja=C1").cuerpo), cargoJson(""));
}

TEST_P(CargoIngresoTest, AnArticleWithTwoPrioritiesTakesOneRowOfItsPacking) {
    // Article 9001 now has priority 1 with 12.5 and priority 2 with 7 + 1 = 8. Rows of equal
    // priority are added up, different priorities are not, and the total stays 6.00 instead of
    // being multiplied by the extra rows.
    sql(packing(9101, 9001, 2, 7) + packing(9101, 9001, 2, 1));
    const std::string cuerpo = cargo("codigo=9101&caja=C2&orderBy=orden").cuerpo;
    // Whichever row the database returns first, quantity and priority are that row's.
    const bool prioridad1 = cuerpo.find(
                                ",\"packing\": 12.50\r\n,\"total\": 6.00\r\n,"
                                "\"prioridad\": 1\r\n") != std::string::npos;
    const bool prioridad2 = cuerpo.find(
                                ",\"packing\": 8.00\r\n,\"total\": 6.00\r\n,"
                                "\"prioridad\": 2\r\n") != std::string::npos;
    // Exactly one of the two must hold: both would mean the article is listed twice, neither that
    // quantity and priority were mixed.
    EXPECT_TRUE(prioridad1 != prioridad2) << cuerpo;
    EXPECT_EQ(articulos(cuerpo), (std::vector<int>{9001, 9003}));
}

TEST_P(CargoIngresoTest, TheClientsLineLimitAndTodos) {
    siteCfg("CARGARPACKING=S\r\n");
    struct Caso {
        int limite;
        const char* todos;
        std::size_t lineas;
    };
    const Caso casos[] = {
        {0, "", 5}, {3, "", 3}, {5, "", 5}, {8, "", 5}, {3, "S", 5}, {3, "s", 3},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::to_string(caso.limite) + " todos=" + caso.todos);
        // The table is dropped first so that each case runs with its own limit alone.
        sql("DROP TABLE IF EXISTS ZQM00041;\n" +
            limitesCliente("Cliente Prueba", {.ingresos = caso.limite}));
        const auto r = cargo(std::string("codigo=9101&orderBy=orden&todos=") + caso.todos);
        const std::vector<int> todos{9001, 9002, 9003, 9004, 9005};
        EXPECT_EQ(articulos(r.cuerpo),
                  std::vector<int>(todos.begin(), todos.begin() + caso.lineas));
    }
}

TEST_P(CargoIngresoTest, OrderByTheSequenceOrAnArticleColumn) {
    siteCfg("CARGARPACKING=S\r\n");
    // Article 9001 now has sequences 1, 3 and 8, article 9002 has 2, and 9003 has 4 and 7, so
    // ascending and descending orders rank them by different lines.
    sql(linea(9101, 7, 3, 9003, "C2", 1) + linea(9101, 8, 3, 9001, "C1", 1));
    struct Caso {
        const char* campos;
        std::vector<int> orden;
    };
    // Ascending uses an article's first sequence (1, 2, 4), descending its last (8, 7, 2), hence
    // 9001 leads both ways. Only orderByDesc=1 reverses; 2 sorts ascending. The articles still
    // expected stay at the end in every case, even P-00, which would come first by code.
    const Caso casos[] = {
        {"orderBy=orden", {9001, 9002, 9003, 9004, 9005}},
        {"orderBy=orden&orderByDesc=1", {9001, 9003, 9002, 9004, 9005}},
        {"orderBy=nombreA", {9002, 9003, 9001, 9004, 9005}},
        {"orderBy=nombreA&orderByDesc=1", {9001, 9003, 9002, 9004, 9005}},
        {"orderBy=codArtCliA&orderByDesc=2", {9001, 9002, 9003, 9004, 9005}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.campos);
        EXPECT_EQ(articulos(cargo(std::string("codigo=9101&") + caso.campos).cuerpo), caso.orden);
    }
}

TEST_P(CargoIngresoTest, AnOrderByThatIsNotAPlainColumnNameIsIgnored) {
    // One character over the accepted length: 65 is ignored here, while the 64 at the end of the
    // test passes as a name.
    const std::string largo(65, 'a');
    for (const std::string& orderBy :
         std::vector<std::string>{"nombreA%3BDELETE+FROM+ZQM00003", "nombreA+desc", "a.nombreA",
                                  "1nombre", "nombreA--", "nombre%C3%A1", largo}) {
        SCOPED_TRACE(orderBy);
        const auto r = cargo("codigo=9101&caja=C1&orderByDesc=1&orderBy=" + orderBy);
        EXPECT_EQ(r.status, 200) << r.cuerpo;
        std::vector<int> codigos = articulos(r.cuerpo);
        // With the column ignored no particular order is promised, so the codes are sorted before
        // comparing.
        std::sort(codigos.begin(), codigos.end());
        EXPECT_EQ(codigos, (std::vector<int>{9001, 9002}));
    }
    // The five seeded lines are still there, so the DELETE sent inside orderBy never ran.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00003 WHERE codigo = 9101"), "5");
    // A plain name that is no column reaches the database, which refuses it.
    EXPECT_EQ(cargo("codigo=9101&caja=C1&orderBy=" + std::string(64, 'a')).status, 500);
}

TEST_P(CargoIngresoTest, TextsAreCleanedAndKeptValidJson) {
    // Two treatments in one answer: the article code loses its angle brackets and has its
    // backslash doubled, while the box keeps all its characters and is only escaped.
    sql("UPDATE BELKO061 SET codartclia = 'P\\01<x>' WHERE codigo = 9002;\n"
        "UPDATE ZQM00003 SET caja = 'C\"\\1' WHERE codigo = 9101 AND orden = 2;");
    const auto r = cargo("codigo=9101&caja=C%22%5C1");
    EXPECT_EQ(
        antesDelLog(r.cuerpo),
        cargoJson(itemsJson(9101, "C\\\"\\\\1",
                            {{9002, "P\\\\01x", "P\\\\01x - Arandela", "", "3.00", "1.50", 2}})));
}

TEST_P(CargoIngresoTest, MarkupInTheBoxComesBackEscapedNotAsMarkup) {
    const std::string marcado = "<img src=x onerror=alert(document.domain)>";
    sql(linea(9101, 6, 3, 9002, marcado, 1));
    const auto r = cargo("codigo=9101&caja=%3Cimg+src%3Dx+onerror%3Dalert(document.domain)%3E");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    // Checked on r.crudo as a whole, so the log member may not carry the raw brackets either.
    EXPECT_EQ(r.crudo.find_first_of("<>"), std::string::npos) << r.crudo;
    EXPECT_EQ(antesDelLog(r.cuerpo),
              cargoJson(itemsJson(9101, "\\u003cimg src=x onerror=alert(document.domain)\\u003e",
                                  {{9002, "P-02", "P-02 - Arandela", "", "3.00", "2.50", 2}})));
}

TEST_P(CargoIngresoTest, TheDeviceStateIsItsLastOperationInTheState) {
    // Uses a document of the demo data, not of filasDePrueba, and the device PDA1. The other tests
    // expect state 0 for PDA9.
    const auto r = pedir("/cargo", "codigo=7102&caja=C-01&orderBy=orden", "PDA1");
    EXPECT_TRUE(antesDelLog(r.cuerpo).ends_with("]\r\n,\"dispositivoEstado\": 1\r\n" + sinError()))
        << r.cuerpo;
    EXPECT_EQ(articulos(r.cuerpo), (std::vector<int>{1001, 1002}));
    EXPECT_NE(r.cuerpo.find(",\"packing\": 48.00\r\n,\"total\": 18.00\r\n"), std::string::npos)
        << r.cuerpo;
}

TEST_P(CargoIngresoTest, AFailedCheckAnswersNoLines) {
    // The list is empty but still present, the device state is 0, and the log still runs to its
    // closing message.
    const auto r = cargo("codigo=0&caja=C1");
    EXPECT_EQ(antesDelLog(r.cuerpo), cargoJson("", 0, erroresJson(1, "Codigo incorrecto. ")));
    EXPECT_EQ(mensajesLog(r.cuerpo).back(), "Fin procedimiento: CARGO.");
}

// The TEST_P bodies run only through this instantiation, once for each engine in kMotoresDemo.
PROBAR_EN_MOTORES(CargoIngresoTest, kMotoresDemo);

}  // namespace
