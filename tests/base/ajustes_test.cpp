/*
 * Checks how TAjustes looks up values in key=value text, including repeated keys, odd spacing and
 * lines without a key or an equals sign.
 */
#include "base/ajustes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Ajustes, FirstLineOfAKeyInAnyCaseWins) {
    const TAjustes ajustes(
        "DBALIAS=DEPOSITO\r\n"
        "sin igual\n"
        "dbalias=OTRO\n"
        "DBPASSWORD= a=b \n"
        "VACIO=\n"
        " HOST=x\n"
        "=sin clave");
    struct Caso {
        const char* clave;
        std::optional<std::string> valor;
    };
    // Spaces count: " HOST" is not HOST, and " a=b " shows the split falls at the first equals
    // sign.
    const Caso casos[] = {
        {"DBALIAS", "DEPOSITO"}, {"DbAlias", "DEPOSITO"}, {"DBPASSWORD", " a=b "},
        {"VACIO", ""},           {"HOST", std::nullopt},  {"sin igual", std::nullopt},
        {"", "sin clave"},       {"NADA", std::nullopt},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(c.valor, ajustes.valor(c.clave)) << c.clave;
    }
    EXPECT_EQ(7u, ajustes.lineas().size());
    EXPECT_EQ(std::nullopt, TAjustes().valor("DBALIAS"));
}

}  // namespace
