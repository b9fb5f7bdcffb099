// The lines loads run as many statements for a document of 30 articles as for one of 3: the
// picked quantities, categories, stock locations and packing are each read for all articles
// at once. A pick's stock check needs no second statement to count its rows on a database
// server. Counted from unixODBC's trace of the program's calls, so nothing in the programs
// counts for the test.

#include <functional>
#include <string>
#include <vector>

#include "ingresos_fixture.h"
#include "reservas_fixture.h"
#include "support/traza_odbc.h"

namespace {

constexpr int kPrimerArticulo = 9001;
constexpr int kPocos = 3;
constexpr int kMuchos = 30;

// Articles kPrimerArticulo.. of the test client, each with a category of the demo's kind.
std::string articulos(int cantidad) {
    std::string filas = filas_ingreso::categoria(91, "Seco", "CAT-91");
    for (int i = 0; i < cantidad; ++i) {
        const int codigo = kPrimerArticulo + i;
        filas += filas_comunes::articulo(codigo, "P-" + std::to_string(codigo),
                                         "Articulo " + std::to_string(codigo)) +
                 filas_reserva::categoria(codigo, 91);
    }
    return filas + filas_comunes::limitesCliente("Cliente Prueba", {});
}

// Statements as lines, for a message.
std::string lineas(const std::vector<std::string>& sentencias) {
    std::string texto;
    for (const std::string& s : sentencias) {
        texto += "  " + s + "\n";
    }
    return texto;
}

// The statements of one request, traced. On PostgreSQL a kept connection prepares a statement's
// shape when it sees it again, once per responder process and shape: those orders are the
// connection's, not the request's, and are left out.
std::vector<std::string> sentenciasDe(const TTrazaOdbc& traza,
                                      const std::function<TRespuestaCgi()>& pedido) {
    traza.vaciar();
    const TRespuestaCgi r = pedido();
    EXPECT_EQ(r.status, 200) << r.cuerpo;
    EXPECT_NE(r.cuerpo.find("\"codigo\": 0\r\n,\"detalle\": \"\""), std::string::npos) << r.cuerpo;
    std::vector<std::string> sentencias = traza.sentencias();
    std::erase_if(sentencias, [](const std::string& s) {
        return s.starts_with("PREPARE zq_forma_") || s.starts_with("DEALLOCATE zq_forma_");
    });
    return sentencias;
}

// `cargo` of the document with few articles and of the one with many run the same number of
// statements.
void mismaCantidadDeSentencias(const TTrazaOdbc& traza,
                               const std::function<TRespuestaCgi(int)>& cargo, int pocos,
                               int muchos) {
    // A program running as a FastCGI responder opens its connections at its first request and
    // checks them at the later ones: a first request, not counted, so that both counted ones
    // find the connections in the same state in either mode.
    cargo(pocos);
    const std::vector<std::string> dePocos = sentenciasDe(traza, [&] { return cargo(pocos); });
    const std::vector<std::string> deMuchos = sentenciasDe(traza, [&] { return cargo(muchos); });
    EXPECT_GE(dePocos.size(), 4u) << lineas(dePocos);
    EXPECT_EQ(deMuchos.size(), dePocos.size()) << "few:\n"
                                               << lineas(dePocos) << "many:\n"
                                               << lineas(deMuchos);
}

// Reservations 90011 (kPocos articles) and 90012 (kMuchos), each article in two locations and
// picked in part.
class SentenciasReservaTest : public ReservasTest {
  protected:
    std::string filasDePrueba() const override {
        using namespace filas_reserva;
        std::string filas = articulos(kMuchos);
        for (int i = 0; i < kMuchos; ++i) {
            const int articulo = kPrimerArticulo + i;
            filas += stock(90000 + 2 * i, articulo, "A-0" + std::to_string(i % 7), 10) +
                     stock(90001 + 2 * i, articulo, "B-1" + std::to_string(i % 5), 2.5);
        }
        for (const auto& [reserva, cantidad] : {std::pair{90011, kPocos}, {90012, kMuchos}}) {
            filas += documento(reserva, "REF-" + std::to_string(reserva)) + estado(reserva, 3);
            for (int i = 0; i < cantidad; ++i) {
                const int articulo = kPrimerArticulo + i;
                filas += linea(reserva, i + 1, articulo, 4) +
                         pickeo(reserva, i + 1, 3, articulo, "0", 1, "PDA1");
            }
        }
        return filas;
    }
};

TEST_P(SentenciasReservaTest, TheLinesLoadRunsAsManyStatementsForManyArticlesAsForFew) {
    const TTrazaOdbc traza;
    usarEntornoOdbc(traza.entorno());
    struct Caso {
        int estado;
        std::string campos;
    };
    const Caso casos[] = {
        {3, "&todos=S"},
        {3, "&orderBy=ubicacion"},
        {3, "&orderBy=NombreA&orderByDesc=1"},
        {4, "&caja=CARRO-01"},
        {5, ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE("state " + std::to_string(caso.estado) + caso.campos);
        sql("UPDATE ZQM00005 SET estado = " + std::to_string(caso.estado) +
            " WHERE codigo IN (90011, 90012);");
        mismaCantidadDeSentencias(
            traza,
            [&](int reserva) {
                return pedir("/cargo", "codigo=" + std::to_string(reserva) + caso.campos);
            },
            90011, 90012);
    }
}

// A pick checks its location's stock with one statement on a database server, whose driver
// gives the number of rows of the result; on SQLite a second statement counts them.
TEST_P(SentenciasReservaTest, APicksStockCheckIsCountedBySecondStatementOnSqliteOnly) {
    const TTrazaOdbc traza;
    usarEntornoOdbc(traza.entorno());
    const std::vector<std::string> sentencias = sentenciasDe(traza, [&] {
        return pedir("/resSalvoLineaPickeo",
                     "codigo=90011&articuloCodigo=9001&cantidad=1&ubicacion=A-00&caja=C1");
    });
    std::size_t conteos = 0;
    for (const std::string& sentencia : sentencias) {
        conteos += sentencia.starts_with("select count(") ? 1 : 0;
    }
    EXPECT_EQ(conteos, GetParam() == MotorPrueba::SQLite ? 1u : 0u) << lineas(sentencias);
}

PROBAR_EN_MOTORES(SentenciasReservaTest, kMotoresDemo);

// Receiving documents 9111 (kPocos articles) and 9112 (kMuchos) in state 3, each with half of
// its articles received in box C1 and every article on the packing list.
class SentenciasIngresoTest : public IngresosTest {
  protected:
    std::string filasDePrueba() const override {
        using namespace filas_ingreso;
        std::string filas = articulos(kMuchos);
        for (const auto& [documento_, cantidad] : {std::pair{9111, kPocos}, {9112, kMuchos}}) {
            filas += documento(documento_) + cabezal(documento_, 3);
            for (int i = 0; i < cantidad; ++i) {
                const int articulo = kPrimerArticulo + i;
                filas += packing(documento_, articulo, 1 + i % 3, 6);
                if (i % 2 == 0) {
                    filas += linea(documento_, i + 1, 3, articulo, "C1", 2, "PDA9", 91);
                }
            }
        }
        return filas;
    }
};

TEST_P(SentenciasIngresoTest, TheLinesLoadRunsAsManyStatementsForManyArticlesAsForFew) {
    const TTrazaOdbc traza;
    usarEntornoOdbc(traza.entorno());
    for (const std::string cfg : {"", "CARGARPACKING=S\r\n"}) {
        SCOPED_TRACE(cfg.empty() ? "without packing" : "with packing");
        siteCfg(cfg);
        mismaCantidadDeSentencias(
            traza,
            [&](int documento) {
                return pedir("/cargo",
                             "codigo=" + std::to_string(documento) + "&caja=C1&orderBy=orden");
            },
            9111, 9112);
    }
}

PROBAR_EN_MOTORES(SentenciasIngresoTest, kMotoresDemo);

}  // namespace
