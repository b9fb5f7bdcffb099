// The fixture shared by the records tests.

#include "registros_fixture.h"

void RegistrosTest::SetUpTestSuite() {
    for (auto motor : {MotorPrueba::SQLite, MotorPrueba::PostgreSQL}) {
        bases_[static_cast<int>(motor)] = std::make_unique<TBaseDemo>(motor);
    }
}

void RegistrosTest::TearDownTestSuite() {
    for (auto& base : bases_) {
        base.reset();
    }
}

void RegistrosTest::SetUp() {
    if (!base().disponible()) {
        GTEST_SKIP() << nombreDe(GetParam()) << " is not available (DEPOSITO_PG_PORT unset)";
    }
    conectada_ = std::make_unique<TPaginaConectada>(base().dsn());
}

void RegistrosTest::bloquear(const std::string& tabla, const std::string& condicion,
                             bool alActualizar) {
    tablaBloqueada_ = tabla;
    const std::string evento = alActualizar ? "UPDATE" : "INSERT";
    if (GetParam() == MotorPrueba::SQLite) {
        base().ejecutar("CREATE TRIGGER bloqueo BEFORE " + evento + " ON " + tabla + " WHEN " +
                        condicion + " BEGIN SELECT RAISE(ABORT, 'bloqueado'); END;");
    } else {
        base().ejecutar(
            "CREATE FUNCTION bloqueo() RETURNS trigger AS $$ BEGIN IF " + condicion +
            " THEN RAISE EXCEPTION 'bloqueado'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql;"
            "CREATE TRIGGER bloqueo BEFORE " +
            evento + " ON " + tabla + " FOR EACH ROW EXECUTE FUNCTION bloqueo();");
    }
}

void RegistrosTest::quitarBloqueo() {
    if (GetParam() == MotorPrueba::SQLite) {
        base().ejecutar("DROP TRIGGER bloqueo;");
    } else {
        base().ejecutar("DROP TRIGGER bloqueo ON " + tablaBloqueada_ +
                        "; DROP FUNCTION bloqueo();");
    }
}
