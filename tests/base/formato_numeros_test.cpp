/*
 * Pins the text forms of doubles and the two ways of reading numbers from text. The tables run the
 * same values through several functions side by side, so a row shows where the forms part. Lenient
 * reads answer 0 for text they cannot use, while strict reads answer an empty optional.
 */
#include "base/formato_numeros.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A value that rounds to zero loses its minus sign: -0.001 with two decimals is "0.00". The tie
// 0.125, exact in binary, rounds up to "0.13".
TEST(FormatoNumeros, FixedAndGeneralForms) {
    struct Caso {
        double valor;
        const char* fijo2;
        // Exponents start at 1E15, while the fifteen digits of 123456789012345 stay plain. On the
        // small side 0.00001 is still plain and 0.0000025 becomes 2.5E-6.
        const char* general;
    };
    const Caso casos[] = {
        {0, "0.00", "0"},
        {3, "3.00", "3"},
        {12.5, "12.50", "12.5"},
        {-2.5, "-2.50", "-2.5"},
        {0.1 + 0.2, "0.30", "0.3"},
        {0.125, "0.13", "0.125"},
        {-0.001, "0.00", "-0.001"},
        {1234567.891, "1234567.89", "1234567.891"},
        {123456789012345.0, "123456789012345.00", "123456789012345"},
        {1e15, "1000000000000000.00", "1E15"},
        {0.00001, "0.00", "0.00001"},
        {0.0000025, "0.00", "2.5E-6"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(formatoFijo(caso.valor, 2), caso.fijo2) << caso.valor;
        EXPECT_EQ(formatoGeneral(caso.valor), caso.general) << caso.valor;
    }
    EXPECT_EQ(formatoFijo(2.0000004, 6), "2.000000");
}

TEST(FormatoNumeros, ReadsWholeAndRealNumbers) {
    struct Caso {
        const char* texto;
        // Leading digits are enough here, but the minus sign counts only when the whole text is a
        // number without exponent: "-12" gives -12, "-12abc" gives 12 and "-1e3" gives 1. Values
        // out of range stop at the limits of int.
        int entero;
        // Trailing text spoils the real read entirely: "12abc" is 0, not 12.
        double real;
    };
    const Caso casos[] = {
        {"", 0, 0},
        {"12", 12, 12},
        {"12abc", 12, 0},
        {"-12abc", 12, 0},
        {"-12", -12, -12},
        {"+7", 7, 7},
        {"+-7", 0, 0},
        {"++7", 0, 0},
        {"+", 0, 0},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"2.5", 2, 2.5},
        {"-1e3", 1, -1000},
        {"99999999999", 2147483647, 99999999999.0},
        {"-99999999999", -2147483648, -99999999999.0},
        {"1,5", 1, 0},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(leerEnteroTexto(caso.texto), caso.entero) << caso.texto;
        EXPECT_EQ(leerRealTexto(caso.texto), caso.real) << caso.texto;
    }
}

// The database-side forms differ from the answers' general form around the exponent limits;
// each caller depends on its own.
TEST(FormatoNumeros, G15AndExactFormsBesideTheGeneralForm) {
    struct Caso {
        double valor;
        const char* general;
        const char* g15;
        // Enough digits to tell neighbouring doubles apart, hence 0.30000000000000004, and the
        // sign of -0.0 is kept. 0.0001 comes out as the shorter "1e-04".
        const char* exacto;
    };
    const Caso casos[] = {
        {2.5, "2.5", "2.5", "2.5"},
        {3.0, "3", "3", "3"},
        {-0.0, "0", "0", "-0"},
        {0.1 + 0.2, "0.3", "0.3", "0.30000000000000004"},
        {1e15, "1E15", "1e+15", "1e+15"},
        {1e20, "1E20", "1e+20", "1e+20"},
        {0.00001, "0.00001", "1e-05", "1e-05"},
        {0.0001, "0.0001", "0.0001", "1e-04"},
        {123456.75, "123456.75", "123456.75", "123456.75"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(c.general, formatoGeneral(c.valor)) << c.valor;
        EXPECT_EQ(c.g15, formatoG15(c.valor)) << c.valor;
        EXPECT_EQ(c.exacto, formatoExacto(c.valor)) << c.valor;
    }
}

// Strict reads take the whole text or nothing, unlike the request-field reads above.
TEST(FormatoNumeros, StrictReadsOfWholeTexts) {
    struct Caso {
        const char* texto;
        // An empty optional keeps unreadable text apart from a real zero. Twenty nines overflow
        // long long and give nothing, yet read as the double 1e20.
        std::optional<long long> entero;
        std::optional<double> numero;
    };
    const Caso casos[] = {
        {"12", 12, 12.0},
        {" \t-3\t ", -3, -3.0},
        {"+4", 4, 4.0},
        {"+-4", std::nullopt, std::nullopt},
        {"2.5000", std::nullopt, 2.5},
        {"1e3", std::nullopt, 1000.0},
        {"12abc", std::nullopt, std::nullopt},
        {"1,5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, 1e20},
        {"1e400", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"-Infinity", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(c.entero, leerEntero(c.texto)) << c.texto;
        EXPECT_EQ(c.numero, leerNumero(c.texto)) << c.texto;
    }
}

}  // namespace
