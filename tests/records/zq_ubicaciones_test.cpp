#include "records/zq_ubicaciones.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/formato_numeros.h"
#include "dataaccess/DBobj.h"
#include "dataaccess/transaccion.h"
#include "records/zq_dispositivos.h"
#include "registros_fixture.h"

namespace {

class UbicacionesTest : public RegistrosTest {
  protected:
    // A stock movement of `articulo` at `ubicacion`.
    void movimiento(int codigo, int articulo, const std::string& ubicacion, const char* cantidad,
                    int tipo = 1) {
        // The quantity is passed as text so that a decimal such as 4.5 reaches the statement
        // exactly as written. The location goes between quotes unchanged, so it must not contain a
        // single quote.
        ejecutar("INSERT INTO ZQM00014 (codigo, tipo, articulo, cantidad, ubicacion) VALUES (" +
                 std::to_string(codigo) + "," + std::to_string(tipo) + "," +
                 std::to_string(articulo) + "," + cantidad + ",'" + ubicacion + "')");
    }

    // A movement out of location A1 of `articulo` by PDA1 for reservation 40001.
    static TMovimientoStock salidaDe(int articulo, double cantidad) {
        return {.tipo = kMovimientoSalida,
                .articulo = articulo,
                .descripcion = "x",
                .ubicacion = "A1",
                .dispositivo = "PDA1",
                .cantidad = cantidad,
                .tipoOper = TTipoOperacion::Reserva,
                .codigoOper = 40001};
    }

    // What one stock check leaves behind: the location as the check set it, and the error code and
    // detail, 0 and empty when the stock suffices.
    struct Resultado {
        std::string ubicacion;
        int codigo;
        std::string detalle;
    };
    // The location is taken by value because controlarStockUbicacion may rewrite it: it fills in a
    // location left empty or clears one it refuses. The caller's text stays as it was.
    Resultado controlar(int articulo, std::string ubicacion, double cantidad) {
        // Without this the error of the previous case would still be there when the next one
        // succeeds.
        limpiarError(pagina().errorActual);
        controlarStockUbicacion(pagina(), cons1(), articulo, ubicacion, cantidad);
        return {ubicacion, pagina().errorActual.codigo, pagina().errorActual.detalle};
    }
};

TEST_P(UbicacionesTest, StockCheckByLocation) {
    // Article 930001 holds 5 at A1 and 3 at B2 (4.5 in, 1.5 out); C3 sums to 0.
    movimiento(930001, 930001, "A1", "5");
    // In minus out: 4.5 - 1.5 = 3, so a request for 3 at B2 passes and one for 4 is refused with
    // 3.00 available.
    movimiento(930002, 930001, "B2", "4.5");
    movimiento(930003, 930001, "B2", "1.5", -1);
    movimiento(930004, 930001, "C3", "2");
    movimiento(930005, 930001, "C3", "2", -1);
    // Article 930002 holds 5 at A1 only.
    movimiento(930006, 930002, "A1", "5");

    struct Caso {
        int articulo;
        const char* ubicacion;
        double cantidad;
        const char* ubicacionFinal;
        int codigo;
        const char* detalle;
    };
    // Code 7 means the location is known but holds too little, and the location is kept. Code 8
    // means no single location with stock could be settled on, and the location comes back empty.
    // Asking for exactly what is there is accepted.
    const Caso casos[] = {
        {930001, "B2", 3, "B2", 0, ""},
        {930001, "B2", 4, "B2", 7, "Cantidad incorrecta. Disponible: 3.00"},
        {930001, "A1", 5, "A1", 0, ""},
        {930001, "", 1, "", 8, "Ubicacion incorrecta. "},    // two candidates
        {930001, "C3", 1, "", 8, "Ubicacion incorrecta. "},  // sums to 0
        {930001, "b2", 1, "", 8, "Ubicacion incorrecta. "},  // compared exactly
        {930001, "Z9", 1, "", 8, "Ubicacion incorrecta. "},
        {930002, "", 2, "A1", 0, ""},  // the only location
        {930002, "", 6, "A1", 7, "Cantidad incorrecta. Disponible: 5.00"},
        {930003, "", 1, "", 8, "Ubicacion incorrecta. "},  // no stock at all
    };
    for (const auto& c : casos) {
        // Names the failing case in the output, since all of them share the same three checks.
        SCOPED_TRACE(std::to_string(c.articulo) + " " + c.ubicacion + " " +
                     std::to_string(c.cantidad));
        const Resultado r = controlar(c.articulo, c.ubicacion, c.cantidad);
        EXPECT_EQ(r.ubicacion, c.ubicacionFinal);
        EXPECT_EQ(r.codigo, c.codigo);
        EXPECT_EQ(r.detalle, c.detalle);
    }
}

// The statements the check, the pick lists and the load of a reservation send, as they reach
// the database, and what each reads: a balance below kSaldoMinimo holds nothing, and only the
// lists leave out the goods without a location.
TEST_P(UbicacionesTest, TheBalanceStatementsAsTheyAreSent) {
    movimiento(930040, 930040, "B2", "2");
    movimiento(930041, 930040, "A1", "1.004");
    movimiento(930042, 930040, "A1", "1", -1);  // 0.004 left: nothing
    movimiento(930043, 930040, "", "3");
    movimiento(930044, 930041, "A1", "0.005");

    struct Caso {
        const char* nombre;
        TSaldosPedidos pedido;
        const char* sql;
        const char* filas;  // the rows read, columns joined by "|", rows by ";"
    };
    const Caso casos[] = {
        {"the check of a location",
         {.articulos = "930040"},
         "SELECT ubicacion, saldo\r\nFROM ZQM00017\r\nWHERE articulo = 930040\r\n"
         "AND saldo >= 0.005\r\n",
         "B2|2.000;|3.000"},
        {"one article's list",
         {.articulos = "930040", .sinUbicacionVacia = true, .ordenados = true},
         "SELECT ubicacion, saldo\r\nFROM ZQM00017\r\nWHERE articulo = 930040\r\n"
         "AND ubicacion <> ''\r\nAND saldo >= 0.005\r\norder by ubicacion\r\n",
         "B2|2.000"},
        {"the articles of a reservation",
         {.articulos = "930040,930041",
          .varios = true,
          .sinUbicacionVacia = true,
          .ordenados = true},
         "SELECT articulo, ubicacion, saldo\r\nFROM ZQM00017\r\n"
         "WHERE articulo in (930040,930041)\r\nAND ubicacion <> ''\r\nAND saldo >= 0.005\r\n"
         "order by articulo, ubicacion\r\n",
         "930040|B2|2.000;930041|A1|0.005"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        TVelQuery& q = cons1();
        sentenciaSaldosUbicacion(q, caso.pedido);
        EXPECT_EQ(q.SQL.Text(), caso.sql);
        q.SetActive(true);
        std::vector<std::string> filas;
        for (; !q.Eof(); q.Next()) {
            std::string fila = caso.pedido.varios ? q.FieldByName("articulo").AsString() + "|" : "";
            fila += q.FieldByName("ubicacion").AsString() + "|" +
                    formatoFijo(q.FieldByName("saldo").AsFloat(), 3);
            filas.push_back(fila);
        }
        if (!caso.pedido.ordenados) {
            std::sort(filas.begin(), filas.end());
        }
        std::string leidas;
        for (const std::string& fila : filas) {
            leidas += (leidas.empty() ? "" : ";") + fila;
        }
        EXPECT_EQ(leidas, caso.filas);
        q.SetActive(false);
    }
}

TEST_P(UbicacionesTest, AMovementIsWrittenWithItsKeyAndFields) {
    const std::string siguiente = std::to_string(entero("SELECT MAX(codigo) FROM ZQM00014") + 1);
    int codigo = 0;
    TMovimientoStock salida = salidaDe(930010, 1.5);
    salida.descripcion = "CC-1 - D'Oro";
    salida.dispositivo = "PDA'1";
    EXPECT_TRUE(grabarMovimientoStock(pagina(), cons1(), salida, codigo));
    EXPECT_EQ(std::to_string(codigo), siguiente);
    const std::string donde = " FROM ZQM00014 WHERE codigo = " + siguiente;
    EXPECT_EQ(valor("SELECT tipo" + donde), "-1");
    EXPECT_EQ(valor("SELECT articulo" + donde), "930010");
    EXPECT_EQ(valor("SELECT descripcion" + donde), "CC-1 - D'Oro");
    EXPECT_EQ(valor("SELECT cantidad" + donde), "1.5");
    EXPECT_EQ(valor("SELECT ubicacion" + donde), "A1");
    EXPECT_EQ(valor("SELECT fecha" + donde), fechaHoy());
    EXPECT_EQ(valor("SELECT tipo_oper" + donde), "2");
    EXPECT_EQ(valor("SELECT codigo_oper" + donde), "40001");
    EXPECT_EQ(valor("SELECT dispositivo" + donde), "PDA'1");
    EXPECT_EQ(pagina().errorActual.codigo, 0);

    // Another writer took the next key: the reservation moves past it.
    const int tomado = codigo + 1;
    movimiento(tomado, 930011, "A1", "1");
    TMovimientoStock entrada = salidaDe(930010, 12);
    entrada.tipo = kMovimientoEntrada;
    EXPECT_TRUE(grabarMovimientoStock(pagina(), cons1(), entrada, codigo));
    EXPECT_EQ(codigo, tomado + 1);
    EXPECT_EQ(valor("SELECT cantidad FROM ZQM00014 WHERE codigo = " + std::to_string(codigo)),
              "12");

    // A key taken between the maximum's read and the insert (refused as a repeated key): the
    // insert moves on to the next number, the whole row with it.
    const int libre = entero("SELECT MAX(codigo) FROM ZQM00014") + 1;
    ocuparClaves("ZQM00014", "NEW.codigo = " + std::to_string(libre));
    EXPECT_TRUE(grabarMovimientoStock(pagina(), cons1(), salidaDe(930010, 2), codigo));
    quitarFallas();
    EXPECT_EQ(codigo, libre + 1);
    EXPECT_EQ(valor("SELECT articulo FROM ZQM00014 WHERE codigo = " + std::to_string(codigo)),
              "930010");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00014 WHERE codigo = " + std::to_string(libre)), "0");
}

// A movement is one insert: when it fails, nothing of it is stored, not even its key.
TEST_P(UbicacionesTest, AFailedWriteStoresNothingAndSets400) {
    hacerFallar("ZQM00014", "INSERT", "NEW.articulo = 930020");
    const int antes = entero("SELECT COUNT(*) FROM ZQM00014");
    EXPECT_FALSE(grabarMovimientoStock(pagina(), cons1(), salidaDe(930020, 1)));
    quitarFallas();
    EXPECT_EQ(pagina().errorActual.codigo, 400);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZQM00014"), antes);
}

// Taken keys are retried up to the bound; any other failure ends the attempts at once with the
// database's own error.
TEST_P(UbicacionesTest, KeyReservationGivesUpWhenInsertsKeepFailing) {
    const auto fallaDe = [this] {
        try {
            cons1().ProximoCodigo("ZQM00014", 0, "codigo");
        } catch (const DBError& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    ocuparClaves("ZQM00014", "NEW.tipo IS NULL");
    const std::string tomadas = fallaDe();
    EXPECT_TRUE(tomadas.starts_with("cannot reserve a key in ZQM00014")) << tomadas;
    quitarFallas();
    hacerFallar("ZQM00014", "INSERT", "NEW.tipo IS NULL");
    const std::string otra = fallaDe();
    EXPECT_NE(otra.find("falla de prueba"), std::string::npos) << otra;
    EXPECT_EQ(otra.find("cannot reserve"), std::string::npos) << otra;
    quitarFallas();
}

TEST_P(UbicacionesTest, KeyReservationWithAGivenValueReplacesTheRow) {
    movimiento(930030, 930030, "A1", "3");
    // Given 0, ProximoCodigo looks for a free key; given another value it uses that one. The count
    // of 1 and the empty articulo show that the old movement was replaced by a blank row and not
    // kept beside it.
    EXPECT_EQ(cons1().ProximoCodigo("ZQM00014", 930030, "codigo"), 930030);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00014 WHERE codigo = 930030"), "1");
    EXPECT_EQ(valor("SELECT articulo FROM ZQM00014 WHERE codigo = 930030"), "");
}

// While one transaction holds an article's ledger, a transaction on another connection that
// asks for the same article waits up to its limit and fails; another article's ledger is free.
// On SQLite the transaction's write lock is the guard, and nothing runs.
TEST_P(UbicacionesTest, AnArticlesLedgerIsHeldUntilTheTransactionEnds) {
    // This transaction lives to the end of the test, so article 901001 stays held during both
    // blocks below.
    TTransaccion primera(*pagina().conexionDeposito, 5);
    bloquearStockArticulo(cons1(), primera, 901001);
    if (primera.motor() == TMotorSql::SQLite) {
        SUCCEED() << "the database's write lock holds every ledger";
        return;
    }
    // The competing request needs a connection of its own, because a session does not wait for
    // locks it already holds.
    DBConn otra;
    TDBParameters parametros;
    parametros.Alias = base().dsn();
    ASSERT_TRUE(otra.Connect(parametros, ""));
    TVelQuery q(otra, true);
    {
        // A limit of 1 keeps the expected wait short. The block ends this transaction before
        // another is opened on the same connection.
        TTransaccion segunda(otra, 1);
        EXPECT_THROW(bloquearStockArticulo(q, segunda, 901001), DBError);
    }
    {
        // The first transaction still holds 901001, so success here shows that the lock is per
        // article and not on the whole table.
        TTransaccion segunda(otra, 1);
        EXPECT_NO_THROW(bloquearStockArticulo(q, segunda, 901002));
    }
}

// Another system's writes to the ledger, each through a client of its own: a movement with all
// its columns, a reserved key and its fill, a quantity, a location and an article changed, a
// movement without a location and deletions. After each one the balances the programs read,
// and the check of a pick, answer it at once, and equal the sum over the ledger.
TEST_P(UbicacionesTest, BalancesFollowEveryWriteToTheLedgerAtOnce) {
    const std::string columnas =
        "INSERT INTO ZQM00014 (codigo,tipo,articulo,descripcion,cantidad,ubicacion,fecha,"
        "tipo_oper,codigo_oper,dispositivo) VALUES ";
    struct Paso {
        const char* que;
        std::string sql;
        const char* saldos;   // what the balance read gives: "location|balance", by location
        const char* control;  // the check of a pick of 1000 at A1
    };
    const Paso pasos[] = {
        {"a movement with every column",
         columnas + "(930050,1,930050,'Llegada',7.25,'A1',20270103,0,0,'HOST')", "A1|7.25",
         "Cantidad incorrecta. Disponible: 7.25"},
        {"another location", columnas + "(930051,1,930050,'Llegada',2.5,'B2',20270103,0,0,'HOST')",
         "A1|7.25;B2|2.50", "Cantidad incorrecta. Disponible: 7.25"},
        {"a reserved key", "INSERT INTO ZQM00014 (codigo) VALUES (930052)", "A1|7.25;B2|2.50",
         "Cantidad incorrecta. Disponible: 7.25"},
        {"its fill",
         "UPDATE ZQM00014 SET tipo = -1, articulo = 930050, cantidad = 1.1, ubicacion = 'A1' "
         "WHERE codigo = 930052",
         "A1|6.15;B2|2.50", "Cantidad incorrecta. Disponible: 6.15"},
        {"a quantity", "UPDATE ZQM00014 SET cantidad = 3.75 WHERE codigo = 930051",
         "A1|6.15;B2|3.75", "Cantidad incorrecta. Disponible: 6.15"},
        {"a location", "UPDATE ZQM00014 SET ubicacion = 'C3' WHERE codigo = 930051",
         "A1|6.15;C3|3.75", "Cantidad incorrecta. Disponible: 6.15"},
        {"an article", "UPDATE ZQM00014 SET articulo = 930051 WHERE codigo = 930051", "A1|6.15",
         "Cantidad incorrecta. Disponible: 6.15"},
        {"no location and an empty one",
         columnas + "(930053,1,930050,'Conteo',4,NULL,20270103,0,0,'HOST'),"
                    "(930054,1,930050,'Conteo',0.5,'',20270103,0,0,'HOST')",
         "A1|6.15;|0.50;|4.00", "Cantidad incorrecta. Disponible: 6.15"},
        {"a deletion", "DELETE FROM ZQM00014 WHERE codigo = 930050", "|0.50;|4.00",
         "Ubicacion incorrecta. "},
        {"the others", "DELETE FROM ZQM00014 WHERE codigo IN (930052, 930053, 930054)", "",
         "Ubicacion incorrecta. "},
    };
    const auto leidos = [](TVelQuery& q) {
        std::vector<std::string> filas;
        for (q.SetActive(true); !q.Eof(); q.Next()) {
            filas.push_back(q.Fields(0).AsString() + "|" + formatoFijo(q.Fields(1).AsFloat(), 2));
        }
        q.SetActive(false);
        std::sort(filas.begin(), filas.end());
        std::string texto;
        for (const std::string& fila : filas) {
            texto += (texto.empty() ? "" : ";") + fila;
        }
        return texto;
    };
    for (const Paso& paso : pasos) {
        SCOPED_TRACE(paso.que);
        base().ejecutar(paso.sql);
        sentenciaSaldosUbicacion(cons1(), {.articulos = "930050"});
        EXPECT_EQ(leidos(cons1()), paso.saldos);
        nuevaSentencia(cons1());
        cons1().SQL.Add("SELECT ubicacion, SUM(cantidad*tipo) FROM ZQM00014");
        cons1().SQL.Add("WHERE articulo = 930050 GROUP BY ubicacion");
        cons1().SQL.Add("HAVING SUM(cantidad*tipo) >= 0.005");
        EXPECT_EQ(leidos(cons1()), paso.saldos) << "the sum over the ledger";
        EXPECT_EQ(controlar(930050, "A1", 1000).detalle, paso.control);
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00017 WHERE articulo = 930051 AND saldo <> 0"), "1");
}

// A site's database made before the balances gets them from step 3 of `deposito instalar`
// (db/<engine>/modulo/003-saldos.sql, run in one transaction where the engine allows it):
// whatever the balance table held, afterwards every balance equals the sum over the ledger, and
// new movements count.
TEST_P(UbicacionesTest, TheBalancesFileFillsThemFromTheLedger) {
    movimiento(930060, 930060, "A1", "2.35");
    movimiento(930061, 930060, "A1", "7.65");
    movimiento(930062, 930060, "B2", "1.1", -1);
    ejecutar("UPDATE ZQM00017 SET saldo = 999 WHERE articulo = 930060");
    ejecutar("DELETE FROM ZQM00017 WHERE articulo <> 930060");
    const std::string motor = GetParam() == MotorPrueba::SQLite       ? "sqlite"
                              : GetParam() == MotorPrueba::PostgreSQL ? "postgresql"
                                                                      : "mariadb";
    std::ifstream archivo(std::string(DEPOSITO_SOURCE_DIR) + "/db/" + motor +
                          "/modulo/003-saldos.sql");
    ASSERT_TRUE(archivo.good());
    const std::string paso(std::istreambuf_iterator<char>(archivo), {});
    base().ejecutar(motor == "mariadb" ? paso : "BEGIN;\n" + paso + "\nCOMMIT;\n");
    // Ledger sums without an equal balance, and balances without their sum.
    const std::string sumas =
        "(SELECT articulo, COALESCE(ubicacion, '') AS ubicacion, CASE WHEN ubicacion IS NULL "
        "THEN 1 ELSE 0 END AS nula, SUM(cantidad*tipo) AS saldo FROM ZQM00014 WHERE articulo "
        "IS NOT NULL AND cantidad*tipo IS NOT NULL GROUP BY articulo, ubicacion) l";
    EXPECT_GT(entero("SELECT COUNT(*) FROM ZQM00017"), 10);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM " + sumas +
                    " LEFT JOIN ZQM00017 b ON b.articulo = l.articulo AND b.ubicacion = "
                    "l.ubicacion AND b.ubicacion_nula = l.nula WHERE b.saldo IS NULL OR b.saldo "
                    "<> l.saldo"),
              "0");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00017 b WHERE NOT EXISTS (SELECT 1 FROM " + sumas +
                    " WHERE b.articulo = l.articulo AND b.ubicacion = l.ubicacion AND "
                    "b.ubicacion_nula = l.nula)"),
              "0");
    EXPECT_EQ(controlar(930060, "A1", 100).detalle, "Cantidad incorrecta. Disponible: 10.00");
    movimiento(930063, 930060, "A1", "0.5", -1);
    EXPECT_EQ(controlar(930060, "A1", 100).detalle, "Cantidad incorrecta. Disponible: 9.50");
}

PROBAR_EN_MOTORES(UbicacionesTest, kMotoresDemo);

}  // namespace
