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
