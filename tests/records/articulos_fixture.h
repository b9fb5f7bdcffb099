#pragma once

#include <string>

#include "registros_fixture.h"

// The article tests' view of the demo: two articles of one client sharing a
// barcode, and two articles of two clients sharing another.
class ArticulosTest : public RegistrosTest {
  protected:
    void SetUp() override {
        RegistrosTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The demo holds 1099 and 1100 with one barcode (same client), and
        // 1098 and 2098 with one barcode (two clients).
        compartido_ = valor("SELECT barcode FROM BELKO061 WHERE codigo = 1099");
        clienteCompartido_ = valor("SELECT cliente FROM BELKO061 WHERE codigo = 1099");
        entreClientes_ = valor("SELECT barcode FROM BELKO061 WHERE codigo = 2098");
        cliente2098_ = valor("SELECT cliente FROM BELKO061 WHERE codigo = 2098");
        ASSERT_EQ(valor("SELECT barcode FROM BELKO061 WHERE codigo = 1100"), compartido_);
        ASSERT_EQ(valor("SELECT barcode FROM BELKO061 WHERE codigo = 1098"), entreClientes_);
        ASSERT_NE(valor("SELECT cliente FROM BELKO061 WHERE codigo = 1098"), cliente2098_);
    }

    std::string compartido_, clienteCompartido_, entreClientes_, cliente2098_;
};
