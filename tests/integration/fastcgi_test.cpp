// What only a program running as a FastCGI responder has, each shown on one responder process,
// on SQLite and PostgreSQL: a failure that escapes an action ends that request only; nothing of
// a request reaches the next; its kept connections stay as many as they were, are used without
// a check, are opened again when the server dropped them (a request that had stored nothing yet
// is served again on new ones, one that had begun to write is not) and hold no transaction
// between requests, and on SQLite serve a
// backup restored under them; a refused body leaves the connection serving on; a body that stops
// arriving is answered after the responder's bound; its memory does not grow with the requests
// it serves.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "reservas_fixture.h"
#include "support/cifras.h"
#include "support/traza_odbc.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReserva = 90001;

// Whether this build runs under AddressSanitizer, whose quarantine of freed memory makes the
// resident size of a process grow with what it frees.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizado = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizado = true;
#else
constexpr bool kSanitizado = false;
#endif
#else
constexpr bool kSanitizado = false;
#endif

class FastCgiTest : public ReservasTest {
  protected:
    void SetUp() override {
        ReservasTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        usarModo(TModoPrograma::FastCgi);
        // Reservation 90001 in state 3: article 9001, packing 10, 20 at A-01, 2 picked by PDA1.
        sql(filas_reserva::documento(kReserva, "R-1") + filas_reserva::estado(kReserva, 3) +
            filas_reserva::articulo(9001, "P-1", "Uno", "BC1") +
            filas_reserva::linea(kReserva, 1, 9001, 10) +
            filas_reserva::stock(900001, 9001, "A-01", 20) +
            filas_reserva::pickeo(kReserva, 1, 3, 9001, "C1", 2, "PDA1", "A-01"));
    }

    TRespuestaCgi salvar(const std::string& caja) {
        return pedir("/resSalvoLineaPickeo",
                     "codigo=90001&articuloCodigo=9001&cantidad=1&ubicacion=A-01&caja=" + caja);
    }

    // The answer's bytes, the times of its log member aside.
    static std::string sinHoras(const TRespuestaCgi& r) { return horasDelLogEnBlanco(r.crudo); }

    // The numbers of the sessions of the test's database on its server but the test's own:
    // PostgreSQL's process ids, MariaDB's connection ids.
    std::set<std::string> sesiones() {
        const auto numeros = esPostgres()
                                 ? filas(
                                       "SELECT pid FROM pg_stat_activity WHERE datname = "
                                       "current_database() AND pid <> pg_backend_pid()")
                                 : filas(
                                       "SELECT id FROM information_schema.processlist WHERE db = "
                                       "DATABASE() AND id <> CONNECTION_ID()");
        return {numeros.begin(), numeros.end()};
    }

    // Ends the server's sessions `numeros` as a restart or an operator would.
    void terminarSesiones(const std::set<std::string>& numeros) {
        for (const std::string& numero : numeros) {
            sql(esPostgres() ? "SELECT pg_terminate_backend(" + numero + ");"
                             : "KILL CONNECTION " + numero + ";");
        }
    }

    // The sessions of the test's database opened since `antes` was taken.
    std::set<std::string> sesionesNuevas(const std::set<std::string>& antes) {
        std::set<std::string> nuevas;
        for (const std::string& pid : sesiones()) {
            if (!antes.count(pid)) {
                nuevas.insert(pid);
            }
        }
        return nuevas;
    }
};

bool sinError(const TRespuestaCgi& r) {
    return r.status == 200 && r.cuerpo.find("\"codigo\": 0\r\n") != std::string::npos;
}

// A site.cfg that makes the connection step throw (none at all, an alias that is not a name)
// ends each JSON request with the status-500 page; with site.cfg written back, the next request
// answers as the first one did, from the same process.
TEST_P(FastCgiTest, AFailureThatEscapesAnActionEndsOnlyItsRequest) {
    const auto primera = pedir("/cargo", "codigo=90001");
    ASSERT_TRUE(sinError(primera)) << primera.crudo;
    const pid_t pid = pidRespondedor();
    ASSERT_GT(pid, 0);
    for (const char* alias : {"", "DEPO SITO"}) {
        SCOPED_TRACE(*alias == '\0' ? "no site.cfg" : alias);
        if (*alias == '\0') {
            fs::remove(carpetaPrograma().carpeta() / "site.cfg");
        } else {
            siteCfg("", alias);
        }
        for (const char* ruta : {"/cargo", "/doy_cajas", "/resSalvoLineaPickeo"}) {
            const auto r = pedir(ruta, "codigo=90001&articuloCodigo=9001&cantidad=1");
            EXPECT_EQ(r.status, 500) << ruta << "\n" << r.crudo;
            EXPECT_EQ(r.cuerpo.find("\"codigo\""), std::string::npos) << ruta;
        }
        siteCfg();
        EXPECT_EQ(sinHoras(pedir("/cargo", "codigo=90001")), sinHoras(primera));
        EXPECT_EQ(pidRespondedor(), pid);
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 90001"), "1");
}

// The reason of a failed request goes to the request's FastCGI error stream, which every FastCGI
// web server writes to its error log (the responder's own standard error is /dev/null under
// spawn-fcgi).
TEST_P(FastCgiTest, TheReasonOfAFailureGoesToTheRequestsErrorStream) {
    const fs::path cfg = carpetaPrograma().carpeta() / "site.cfg";
    fs::remove(cfg);
    const auto r = pedir("/cargo", "codigo=90001");
    EXPECT_EQ(r.status, 500) << r.crudo;
    const std::string motivo = cfg.string() + ": no existe";
    EXPECT_NE(r.errores.find(motivo), std::string::npos) << r.errores;
}

// Each second request answers on the responder exactly as a process of its own answers it,
// after a first request that set what the second must not see: an error, a device cookie,
// fields, a log of other lines.
TEST_P(FastCgiTest, NothingOfARequestReachesTheNext) {
    struct Caso {
        const char* nombre;
        TPeticion primera;
        TPeticion segunda;
    };
    const TPeticion cargo = {.ruta = "/cargo", .cuerpo = "codigo=90001", .dispositivo = "PDA1"};
    const Caso casos[] = {
        {"an error, then a good request",
         {.ruta = "/resSalvoLineaPickeo",
          .cuerpo = "codigo=90001&cantidad=0",
          .dispositivo = "PDA1"},
         cargo},
        {"the device cookie, then none",
         {.ruta = "/doy_cajas", .cuerpo = "codigo=90001", .dispositivo = "PDA1"},
         {.ruta = "/doy_cajas", .cuerpo = "codigo=90001"}},
        {"another device, then a cookie without the device",
         {.ruta = "/cargo", .cuerpo = "codigo=90001", .dispositivo = "PDA2"},
         {.ruta = "/cargo", .cuerpo = "codigo=90001", .cookies = "otra=1"}},
        {"ordering and every line, then neither",
         {.ruta = "/cargo",
          .cuerpo = "codigo=90001&orderBy=NombreA&orderByDesc=1&todos=S&caja=C1",
          .dispositivo = "PDA1"},
         cargo},
        {"fields in the query, then none",
         {.metodo = "GET",
          .ruta = "/getCantidadDeArticulosEnCaja",
          .query = "codigo=90001&caja=C1",
          .dispositivo = "PDA1"},
         {.metodo = "GET", .ruta = "/getCantidadDeArticulosEnCaja", .dispositivo = "PDA1"}},
        {"a document, then the list without one",
         cargo,
         {.metodo = "GET", .ruta = "/reservaCargoDocumentos", .dispositivo = "PDA1"}},
    };
    pid_t pid = 0;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        usarModo(TModoPrograma::Cgi);
        const auto propia = enviar(caso.segunda);
        usarModo(TModoPrograma::FastCgi);
        const auto primera = enviar(caso.primera);
        const auto segunda = enviar(caso.segunda);
        EXPECT_EQ(sinHoras(segunda), sinHoras(propia));
        // Lines of the first request's log that the second has but would not write itself.
        const auto dePropia = mensajesLog(propia.cuerpo);
        for (const std::string& linea : mensajesLog(segunda.cuerpo)) {
            const auto dePrimera = mensajesLog(primera.cuerpo);
            EXPECT_FALSE(std::ranges::count(dePrimera, linea) > 0 &&
                         std::ranges::count(dePropia, linea) == 0)
                << "the second request's log holds the first's line " << linea;
        }
        if (pid == 0) {
            pid = pidRespondedor();
        }
        EXPECT_EQ(pidRespondedor(), pid);
    }
}

// On PostgreSQL the responder keeps its sessions over 50 requests; once the server ends them,
// the next request opens them again and answers as before.
TEST_P(FastCgiTest, KeptConnectionsAreReusedAndOpenedAgainWhenDropped) {
    if (!esPostgres()) {
        GTEST_SKIP() << "the server's sessions are read from PostgreSQL's pg_stat_activity";
    }
    const auto antes = sesiones();
    const auto primera = pedir("/cargo", "codigo=90001");
    ASSERT_TRUE(sinError(primera)) << primera.crudo;
    const pid_t pid = pidRespondedor();
    const auto delResponder = sesionesNuevas(antes);
    ASSERT_FALSE(delResponder.empty());
    for (int i = 0; i < 50; ++i) {
        const auto r = pedir("/cargo", "codigo=90001");
        ASSERT_EQ(sinHoras(r), sinHoras(primera)) << "request " << i;
    }
    EXPECT_EQ(sesionesNuevas(antes), delResponder);
    std::string lista;
    for (const std::string& sesion : delResponder) {
        lista += (lista.empty() ? "" : ",") + sesion;
    }
    sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid IN (" + lista + ");");
    for (int i = 0; i < 3; ++i) {
        const auto r = pedir("/cargo", "codigo=90001");
        EXPECT_EQ(sinHoras(r), sinHoras(primera)) << "request " << i << " after the drop";
    }
    const auto reabiertas = sesionesNuevas(antes);
    EXPECT_EQ(reabiertas.size(), delResponder.size());
    for (const std::string& sesion : delResponder) {
        EXPECT_EQ(reabiertas.count(sesion), 0u) << "session " << sesion << " is still there";
    }
    EXPECT_EQ(pidRespondedor(), pid);
}

// While its kept sessions serve, a request sends only its own statements (no check of the
// connection first). Once the server has ended them between two requests, the next request, a
// save, finds out at its first statement, is served again from the start on new sessions and
// answers done; the pick is stored once, its stock movement once, and both new sessions are
// kept for the request after.
TEST_P(FastCgiTest, ASaveAfterTheServerEndedTheKeptSessionsIsServedOnceOnNewOnes) {
    if (esSqlite()) {
        GTEST_SKIP() << "a SQLite file has no server to end its sessions";
    }
    const TTrazaOdbc traza;
    usarEntornoOdbc(traza.entorno());
    const auto antes = sesiones();
    ASSERT_TRUE(sinError(pedir("/cargo", "codigo=90001")));
    const pid_t pid = pidRespondedor();
    const auto guardadas = sesionesNuevas(antes);
    ASSERT_EQ(guardadas.size(), 2u);
    traza.vaciar();
    ASSERT_TRUE(sinError(pedir("/cargo", "codigo=90001")));
    const auto deLaSegunda = traza.sentencias();
    EXPECT_FALSE(deLaSegunda.empty());
    for (const std::string& sentencia : deLaSegunda) {
        EXPECT_NE(sentencia, "SELECT 1") << "the connection was checked before use";
    }

    terminarSesiones(guardadas);
    const auto guardado = salvar("NUEVA");
    EXPECT_TRUE(sinError(guardado)) << guardado.crudo;
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 90001 AND caja = 'NUEVA'"), "1");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 90001"), "2");
    EXPECT_EQ(valor("SELECT SUM(cantidad*tipo) FROM ZQM00014 WHERE articulo = 9001"), "19");

    const auto nuevas = sesionesNuevas(antes);
    EXPECT_EQ(nuevas.size(), 2u);
    for (const std::string& sesion : guardadas) {
        EXPECT_EQ(nuevas.count(sesion), 0u) << "session " << sesion << " is still there";
    }
    ASSERT_TRUE(sinError(pedir("/cargo", "codigo=90001")));
    EXPECT_EQ(sesionesNuevas(antes), nuevas);
    EXPECT_EQ(pidRespondedor(), pid);
}

// A session that the server ends after the request began to write is not served again: what
// the first try sent may have been stored. Here the server ends the save's session from inside
// its unit (at the pick row's insert, once), so the unit is rolled back: the save answers 400
// and stores nothing, the insert was tried once, and the next save, on new sessions, is stored
// once.
TEST_P(FastCgiTest, ASessionLostAfterTheRequestBeganToWriteIsNotServedAgain) {
    if (!esPostgres()) {
        GTEST_SKIP() << "a trigger ends its own session with PostgreSQL's pg_terminate_backend";
    }
    ASSERT_TRUE(sinError(pedir("/cargo", "codigo=90001")));
    sql("CREATE SEQUENCE cortes_prueba;\n"
        "CREATE FUNCTION cortar_sesion() RETURNS trigger AS $$ BEGIN IF "
        "nextval('cortes_prueba') = 1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END "
        "IF; RETURN NEW; END $$ LANGUAGE plpgsql;\n"
        "CREATE TRIGGER cortar_sesion BEFORE INSERT ON ZQM00006 FOR EACH ROW EXECUTE FUNCTION "
        "cortar_sesion();");
    const std::string libro = "SELECT SUM(cantidad*tipo) FROM ZQM00014 WHERE articulo = 9001";
    const std::string antes = valor(libro);

    const auto cortada = salvar("CORTADA");
    ASSERT_EQ(cortada.status, 200) << cortada.crudo;
    EXPECT_NE(cortada.cuerpo.find("\"codigo\": 400\r\n"), std::string::npos) << cortada.cuerpo;
    EXPECT_EQ(valor("SELECT last_value FROM cortes_prueba"), "1");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 90001"), "1");
    EXPECT_EQ(valor(libro), antes);

    const auto guardado = salvar("SIGUE");
    EXPECT_TRUE(sinError(guardado)) << guardado.crudo;
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 90001 AND caja = 'SIGUE'"), "1");
    sql("DROP TRIGGER cortar_sesion ON ZQM00006; DROP FUNCTION cortar_sesion(); DROP SEQUENCE "
        "cortes_prueba;");
}

// A save whose unit fails leaves no transaction open on the kept connection: another
// connection writes the rows the unit had written at once, and the same save then succeeds.
TEST_P(FastCgiTest, AFailedUnitLeavesNoTransactionForTheNextRequest) {
    ASSERT_TRUE(sinError(pedir("/doy_cajas", "codigo=90001")));
    const pid_t pid = pidRespondedor();
    hacerFallar("ZQM00006", "INSERT", "NEW.codigo = 90001");
    const auto fallida = salvar("FALLA");
    ASSERT_EQ(fallida.status, 200) << fallida.crudo;
    EXPECT_NE(fallida.cuerpo.find("\"codigo\": 400\r\n"), std::string::npos) << fallida.cuerpo;
    if (esPostgres()) {
        EXPECT_EQ(valor("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                        "current_database() AND state LIKE 'idle in transaction%'"),
                  "0");
        // A lock left held fails this statement at once instead of waiting.
        sql("SET lock_timeout = '2s'; UPDATE ZQM00005 SET fecha = fecha WHERE codigo = 90001; "
            "UPDATE ZQM00014 SET cantidad = cantidad WHERE articulo = 9001;");
    } else if (!esSqlite()) {
        // Only this test's database: tests running beside it have transactions of their own.
        EXPECT_EQ(valor("SELECT COUNT(*) FROM information_schema.innodb_trx t JOIN "
                        "information_schema.processlist p ON p.id = t.trx_mysql_thread_id "
                        "WHERE p.db = DATABASE()"),
                  "0");
        sql("SET SESSION innodb_lock_wait_timeout = 2; UPDATE ZQM00005 SET fecha = fecha WHERE "
            "codigo = 90001; UPDATE ZQM00014 SET cantidad = cantidad WHERE articulo = 9001;");
    } else {
        // The sqlite3 client does not wait for the write lock: it fails while a unit holds it.
        sql("UPDATE ZQM00005 SET fecha = fecha WHERE codigo = 90001;");
    }
    quitarFallas();
    const auto bien = salvar("BIEN");
    EXPECT_TRUE(sinError(bien)) << bien.crudo;
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 90001"), "2");
    EXPECT_EQ(valor("SELECT SUM(cantidad*tipo) FROM ZQM00014 WHERE articulo = 9001"), "19");
    EXPECT_EQ(pidRespondedor(), pid);
}

// A refused body on the responder: one over the limit, read to its end and thrown away (413), and
// a pick whose body ends one byte short of its CONTENT_LENGTH (400). Each answers the program's
// page, stores nothing, and the same connection, kept, serves the next request as a process of
// its own.
TEST_P(FastCgiTest, ARefusedBodyIsAnsweredAndTheKeptConnectionServesOn) {
    if (!esSqlite()) {
        GTEST_SKIP() << "the frame's, the same on every engine";
    }
    struct Caso {
        const char* nombre;
        std::string ruta;
        std::string cuerpo;
        std::size_t declarado;
        int status;
        const char* pagina;
    };
    const std::string grande = "codigo=90001&x=" + std::string(std::size_t{2} << 20, 'a');
    const std::string pickeo = "codigo=90001&articuloCodigo=9001&cantidad=1&ubicacion=A-01&caja=C2";
    const Caso casos[] = {
        {"over the limit", "/cargo", grande, grande.size(), 413, "Solicitud demasiado grande"},
        {"one byte short", "/resSalvoLineaPickeo", pickeo, pickeo.size() + 1, 400,
         "Solicitud incompleta"},
    };
    auto variables = variablesDePeticion(
        carpetaPrograma(), {.ruta = "/cargo", .cuerpo = "codigo=90001", .dispositivo = "PDA1"});
    variables["CONTENT_LENGTH"] = "12";
    // Asked before the kept connection opens: the responder serves one connection at a time.
    const std::string esperada = sinHoras(pedir("/cargo", "codigo=90001"));
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        auto variablesRefusada = variablesDePeticion(
            carpetaPrograma(), {.ruta = caso.ruta, .cuerpo = caso.cuerpo, .dispositivo = "PDA1"});
        variablesRefusada["CONTENT_LENGTH"] = std::to_string(caso.declarado);
        TConexionFastCgi conexion(respondedor().socket());
        const auto refusada = conexion.pedir(variablesRefusada, caso.cuerpo, true);
        EXPECT_EQ(refusada.status, caso.status) << refusada.crudo;
        EXPECT_NE(refusada.cuerpo.find(caso.pagina), std::string::npos) << refusada.crudo;
        ASSERT_TRUE(conexion.abierta());
        const auto siguiente = conexion.pedir(variables, "codigo=90001", true);
        EXPECT_EQ(sinHoras(siguiente), esperada);
        EXPECT_TRUE(sinError(siguiente)) << siguiente.crudo;
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 90001"), "1");
}

// A body that stops arriving (a slow client behind Apache's mod_proxy_fcgi, which passes the body
// on as it comes) holds the responder only until its bound, DEPOSITO_PLAZO_PETICION seconds
// (1 here): the request is answered 408 with the program's page, its connection closed, and the
// next request is served.
TEST_P(FastCgiTest, ABodyThatStopsArrivingIsAnsweredAfterTheBoundAndTheNextIsServed) {
    auto entorno = TBaseDemo::entornoOdbc();
    entorno["DEPOSITO_PLAZO_PETICION"] = "1";
    usarEntornoOdbc(entorno);
    const std::string esperada = sinHoras(pedir("/cargo", "codigo=90001"));
    auto variables = variablesDePeticion(
        carpetaPrograma(), {.ruta = "/cargo", .cuerpo = "codigo=90001", .dispositivo = "PDA1"});
    variables["CONTENT_LENGTH"] = "12";
    TConexionFastCgi lenta(respondedor().socket());
    // Waited on far past the bound: without one the responder never answers.
    const auto cortada = lenta.pedir(variables, "codigo=9", true, std::chrono::seconds(20), false);
    ASSERT_FALSE(cortada.vencido) << "no answer within 20 s";
    EXPECT_EQ(cortada.status, 408) << cortada.crudo;
    EXPECT_NE(cortada.cuerpo.find("Solicitud demorada"), std::string::npos) << cortada.crudo;
    EXPECT_NE(cortada.cuerpo.find("Los 12 bytes"), std::string::npos) << cortada.crudo;
    // The rest of the cut body would read as records of a next request: the responder closed
    // the connection although it was asked to keep it.
    EXPECT_EQ(lenta.pedir(variables, "codigo=90001", true, std::chrono::seconds(20)).codigoSalida,
              -1);
    const auto siguiente = pedir("/cargo", "codigo=90001");
    EXPECT_EQ(sinHoras(siguiente), esperada);
    EXPECT_TRUE(sinError(siguiente)) << siguiente.crudo;
}

// On SQLite a backup put back with sqlite3's .restore, which writes the copy into the open
// database under its locks, is served by the running responder at once: the pick saved before
// the restore is gone with it, and the next pick is in the restored database. (A copy moved into
// the database's path is not seen by connections that hold the old file: README.)
TEST_P(FastCgiTest, ABackupPutBackWithRestoreIsServedWithoutARestart) {
    if (!esSqlite()) {
        GTEST_SKIP() << "SQLite's own restore";
    }
    const fs::path copia = carpetaPrograma().carpeta() / "copia.db";
    sql(".backup '" + copia.string() + "'");
    const auto antes = salvar("ANTES");
    ASSERT_TRUE(sinError(antes)) << antes.crudo;
    const pid_t pid = pidRespondedor();
    ASSERT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 90001"), "2");
    sql(".restore '" + copia.string() + "'");
    const auto despues = salvar("DESPUES");
    EXPECT_TRUE(sinError(despues)) << despues.crudo;
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 90001"), "2");
    EXPECT_EQ(valor("SELECT SUM(cantidad*tipo) FROM ZQM00014 WHERE articulo = 9001"), "19");
    EXPECT_EQ(pidRespondedor(), pid);
}

// On SQLite, over one kept connection, 100,000 requests of a cheap read action (10,000 under
// AddressSanitizer): every answer is the first one, and the resident size after the last is at
// most kCrecimientoKiB above the size after the first tenth.
TEST_P(FastCgiTest, MemoryDoesNotGrowWithTheRequestsServed) {
    if (!esSqlite()) {
        GTEST_SKIP() << "measured on SQLite";
    }
    constexpr long kCrecimientoKiB = 512;
    const int total = kSanitizado ? 10'000 : 100'000;
    const std::map<std::string, std::string> variables = [this] {
        auto v = variablesDePeticion(
            carpetaPrograma(),
            {.ruta = "/doy_cajas", .cuerpo = "codigo=90001", .dispositivo = "PDA1"});
        v["CONTENT_LENGTH"] = "12";
        return v;
    }();
    TRespondedorFastCgi& programa = respondedor();
    std::unique_ptr<TConexionFastCgi> conexion;
    TCifras cifras;
    std::string primera;
    long despuesDelDecimo = -1;
    for (int i = 1; i <= total; ++i) {
        if (conexion == nullptr || !conexion->abierta()) {
            conexion = std::make_unique<TConexionFastCgi>(programa.socket());
        }
        const auto r = conexion->pedir(variables, "codigo=90001", true);
        ++cifras.peticiones;
        if (i == 1) {
            ASSERT_TRUE(sinError(r)) << r.crudo;
            primera = r.crudo;
        } else if (r.crudo != primera) {
            ++cifras.violaciones;
            ADD_FAILURE() << "request " << i << " answered\n" << r.crudo;
            if (cifras.violaciones >= 5) {
                break;
            }
        }
        if (i == total / 10) {
            despuesDelDecimo = residenteKiB(programa.pid());
        }
    }
    const long alFinal = residenteKiB(programa.pid());
    std::cout << "resident size after " << total / 10 << " requests: " << despuesDelDecimo
              << " KiB; after " << total << ": " << alFinal << " KiB\n";
    if (kSanitizado) {
        std::cout << "not bounded under AddressSanitizer (its quarantine keeps freed memory); "
                     "LeakSanitizer checks the responder when it ends\n";
    } else {
        EXPECT_LE(alFinal - despuesDelDecimo, kCrecimientoKiB);
    }
    escribirCifras(cifras);
}

PROBAR_EN_MOTORES(FastCgiTest, kMotoresDemo);

}  // namespace
