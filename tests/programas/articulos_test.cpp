// The article lookups of the two programs, on the records tests' demo
// databases.

#include "ingresos/articulos.h"

#include "articulos_fixture.h"
#include "reservas/articulos.h"

namespace {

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

    // An empty barcode queries nothing: the open result of the query stays.
    cons1().SetActive(false);
    cons1().SQL.Clear();
    cons1().SQL.Add("SELECT 7 AS siete");
    cons1().SetActive(true);
    EXPECT_EQ(ingresos::getArticuloPorBarcode(cons1(), "", cliente2098_).codigo, 0);
    EXPECT_EQ(cons1().FieldByName("siete").AsInteger(), 7);
}

PROBAR_EN_MOTORES(ArticulosTest, kMotoresDemo);

}  // namespace
