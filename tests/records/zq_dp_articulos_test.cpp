/*
 * Checks the lookups on articles, locations and categories against the demo rows of each engine,
 * with a few rows added where the demo has no fitting case. The texts passed in include single
 * quotes, so the tests also show that such values are compared as data.
 */
#include "records/zq_dp_articulos.h"

#include "articulos_fixture.h"

namespace {

TEST_P(ArticulosTest, CountByBarcode) {
    // Without a client the barcode counts across clients and gives 2; naming one of them narrows
    // it to 1.
    EXPECT_EQ(contarArticulosPorBarcode(cons1(), entreClientes_, ""), 2);
    EXPECT_EQ(contarArticulosPorBarcode(cons1(), entreClientes_, cliente2098_), 1);
    EXPECT_EQ(contarArticulosPorBarcode(cons1(), compartido_, clienteCompartido_), 2);
    // An empty barcode matches no article, even with no client to narrow the search.
    EXPECT_EQ(contarArticulosPorBarcode(cons1(), "", ""), 0);
    EXPECT_EQ(contarArticulosPorBarcode(cons1(), "it's", ""), 0);
}

TEST_P(ArticulosTest, LocationsAndCategories) {
    const std::string ubicacion = valor("SELECT barcode FROM ZQM00015");
    // An empty barcode would make the next check meaningless, so the test stops here.
    ASSERT_FALSE(ubicacion.empty());
    EXPECT_TRUE(existeUbicacion(cons1(), ubicacion));
    EXPECT_FALSE(existeUbicacion(cons1(), "NO-EXISTE"));
    // Placed unescaped between quotes, this text would read barcode = '' OR ''='' and match every
    // row; as a value it matches none.
    EXPECT_FALSE(existeUbicacion(cons1(), "' OR ''='"));

    ejecutar("INSERT INTO ZQM00016 (codigo, nombre, barcode) VALUES (940001, 'Fragil', 'CAT''1')");
    EXPECT_EQ(getCategoriaPorBarcode(cons1(), "CAT'1"), 940001);
    EXPECT_EQ(getCategoriaPorBarcode(cons1(), "CAT-NO"), 0);

    // The picked line the checks below compare with: document 940010, state 3, article 1099,
    // category 940001. Each false case changes or matches one of these values.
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

PROBAR_EN_MOTORES(ArticulosTest, kMotoresDemo);

}  // namespace
