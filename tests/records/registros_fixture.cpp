// The fixture shared by the records tests.

#include "registros_fixture.h"

void RegistrosTest::SetUpTestSuite() {
    bases_ = std::make_unique<TBasesDemo>();
}

void RegistrosTest::TearDownTestSuite() {
    bases_.reset();
}

void RegistrosTest::SetUp() {
    SALTAR_SIN_SERVIDOR(GetParam());
    conectada_ = std::make_unique<TPaginaConectada>(base().dsn());
}
