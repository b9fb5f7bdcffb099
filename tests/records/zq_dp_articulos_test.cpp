#include "records/zq_dp_articulos.h"

#include "registros_fixture.h"

namespace {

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

TEST_P(ArticulosTest, ByCode) {
    for (auto* buscar : {&reservas::getArticulo, &ingresos::getArticulo}) {
        const articulo a = buscar(cons1(), 1099);
        EXPECT_EQ(a.codigo, 1099);
        EXPECT_EQ(a.barcode, compartido_);
        EXPECT_EQ(a.codArtCliA, valor("SELECT codartclia FROM BELKO061 WHERE codigo = 1099"));
        EXPECT_EQ(a.descripcion, valor("SELECT nombrea FROM BELKO061 WHERE codigo = 1099"));
        EXPECT_EQ(a.categoria, 0);
        const articulo nada = buscar(cons1(), 999999);
        EXPECT_EQ(nada.codigo, 0);
        EXPECT_EQ(nada.descripcion, "");
    }
}

TEST_P(ArticulosTest, ByBarcodeInThePickingProgram) {
    articulo a;
    int cantidad = -1;
    reservas::getArticuloPorBarcode(cons1(), cliente2098_, entreClientes_, a, cantidad);
    EXPECT_EQ(cantidad, 1);
    EXPECT_EQ(a.codigo, 2098);

    reservas::getArticuloPorBarcode(cons1(), clienteCompartido_, compartido_, a, cantidad);
    EXPECT_EQ(cantidad, 2);
    EXPECT_EQ(a.codigo, 0);  // ambiguous: the device must choose

    for (const auto& [cliente, barcode] :
         {std::pair<std::string, std::string>{clienteCompartido_, "NO-EXISTE"},
          {"", entreClientes_},  // the client is always part of the match
          {clienteCompartido_, "x' OR '1'='1"}}) {
        reservas::getArticuloPorBarcode(cons1(), cliente, barcode, a, cantidad);
        EXPECT_EQ(cantidad, 0) << barcode;
        EXPECT_EQ(a.codigo, 0);
    }
}

TEST_P(ArticulosTest, ByBarcodeInTheReceivingProgram) {
    EXPECT_EQ(ingresos::getArticuloPorBarcode(cons1(), entreClientes_, cliente2098_).codigo, 2098);
    const int primero = ingresos::getArticuloPorBarcode(cons1(), entreClientes_, "").codigo;
    EXPECT_TRUE(primero == 1098 || primero == 2098) << primero;
    EXPECT_EQ(contarArticulosPorBarcode(cons1(), entreClientes_, ""), 2);
    EXPECT_EQ(contarArticulosPorBarcode(cons1(), entreClientes_, cliente2098_), 1);
    EXPECT_EQ(contarArticulosPorBarcode(cons1(), compartido_, clienteCompartido_), 2);
    EXPECT_EQ(contarArticulosPorBarcode(cons1(), "", ""), 0);
    EXPECT_EQ(contarArticulosPorBarcode(cons1(), "it's", ""), 0);

    // An empty barcode queries nothing: the open result of the query stays.
    cons1().SetActive(false);
    cons1().SQL.Clear();
    cons1().SQL.Add("SELECT 7 AS siete");
    cons1().SetActive(true);
    EXPECT_EQ(ingresos::getArticuloPorBarcode(cons1(), "", cliente2098_).codigo, 0);
    EXPECT_EQ(cons1().FieldByName("siete").AsInteger(), 7);
}

TEST_P(ArticulosTest, LocationsAndCategories) {
    const std::string ubicacion = valor("SELECT barcode FROM ZQM00015");
    ASSERT_FALSE(ubicacion.empty());
    EXPECT_TRUE(existeUbicacion(cons1(), ubicacion));
    EXPECT_FALSE(existeUbicacion(cons1(), "NO-EXISTE"));
    EXPECT_FALSE(existeUbicacion(cons1(), "' OR ''='"));

    ejecutar("INSERT INTO ZQM00016 (codigo, nombre, barcode) VALUES (940001, 'Fragil', 'CAT''1')");
    EXPECT_EQ(getCategoriaPorBarcode(cons1(), "CAT'1"), 940001);
    EXPECT_EQ(getCategoriaPorBarcode(cons1(), "CAT-NO"), 0);

    ejecutar(
        "INSERT INTO ZQM00003 (codigo, orden, estado, articulo, categoria) "
        "VALUES (940010, 1, 3, 1099, 940001)");
    EXPECT_FALSE(categoriaDistinta(cons1(), 940010, 3, 1098, 940002,
                                   TTipoOperacion::Ingreso));  // not picked yet
    EXPECT_FALSE(categoriaDistinta(cons1(), 940010, 3, 1099, 940001,
                                   TTipoOperacion::Ingreso));  // same category
    EXPECT_TRUE(categoriaDistinta(cons1(), 940010, 3, 1099, 940002, TTipoOperacion::Ingreso));
    EXPECT_FALSE(categoriaDistinta(cons1(), 940010, 4, 1099, 940002,
                                   TTipoOperacion::Ingreso));  // other state
}

REGISTROS_EN_AMBOS_MOTORES(ArticulosTest);

}  // namespace
